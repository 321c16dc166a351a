#pragma once

#include <array>
#include <string>

// Number of entries in the skill catalogue; SkillLevel[i - 1] is the level of catalogue index i.
inline constexpr int kSkillCount = 53;

// Everything about the one character being generated. Plain data: the rules read and write the
// fields directly. The member initialisers are the New Character values, so resetting is
// `record = CharacterRecord{}`. Texts are UTF-8.
struct CharacterRecord {
    int Strength = 0;
    int Dexterity = 0;
    int Endurance = 0;
    int Intelligence = 0;
    int Education = 0;
    int Social = 0;
    std::string Service;  // "" until enlisted, then one of the six service names
    int SkillRolls = 0;
    int Age = 18;
    int Terms = 0;
    std::string Rank = "None";
    int MusteredOut = 0;
    int Commissioned = 0;
    int Roll = 0;  // scratch: the roll being resolved, plus its modifiers
    int Dead = 0;
    std::string SkillText;
    int ShowBasic = 0;
    int ShowWeapons = 0;
    int ShowTransport = 0;
    int BenefitRolls = 0;
    int CashRolls = 3;
    int Passage = 0;  // recorded, never shown
    int AidSociety = 0;
    int ScoutShip = 0;
    int FreeTrader = 0;
    int Cash = 0;
    std::string CharacterName;
    std::string Title;
    int RetirementPay = 0;
    int WeaponBenefit = 0;   // 0 none, 1 blade list pending, 2 gun list pending
    int VehicleCascade = 0;  // 1 vehicle list pending
    int CascadeOpen = 0;     // 1 while a cascade choice waits in the cascade list
    std::array<int, kSkillCount> SkillLevel{};
};
