#pragma once

enum class Direction
{
    WinterToSummer,
    SummerToWinter
};
enum class Scope
{
    ObjectsAndMap,
    ObjectsOnly
};

// What a conversion takes from its front: direction, scope and whether the output is the source itself.
struct ConversionOptions
{
    Direction direction = Direction::WinterToSummer;
    Scope scope = Scope::ObjectsAndMap;
    bool sameForOutput = false;
};
