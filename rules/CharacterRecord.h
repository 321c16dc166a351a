#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CareerLog.h"

namespace zenovaris {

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
    int WeaponBenefit = 0;   // kNoCascade, kBladeCascade or kGunCascade
    int VehicleCascade = 0;  // kNoCascade or kVehicleCascade
    int CascadeOpen = 0;     // 1 while a cascade choice waits in the cascade list
    std::array<int, kSkillCount> SkillLevel{};
    // The weapons taken as mustering-out benefits, in the order chosen: the catalogue index of
    // each one's skill. The sheet shows only the skills they raised.
    std::vector<int> BenefitWeapons;
    // Every die rolled and every choice made for this character since New Character.
    CareerLog Log;

    friend bool operator==(const CharacterRecord&, const CharacterRecord&) = default;
};

// Values of WeaponBenefit and VehicleCascade: which cascade list waits to be offered.
inline constexpr int kNoCascade = 0;
inline constexpr int kBladeCascade = 1;
inline constexpr int kGunCascade = 2;
inline constexpr int kVehicleCascade = 1;

// The six characteristics, in profile order. The rules name a characteristic only this way.
enum class Characteristic { Strength, Dexterity, Endurance, Intelligence, Education, Social };

inline constexpr std::array kCharacteristics{Characteristic::Strength,     Characteristic::Dexterity,
                                             Characteristic::Endurance,    Characteristic::Intelligence,
                                             Characteristic::Education,    Characteristic::Social};

// The record's field for each characteristic, in profile order.
inline constexpr std::array<int CharacterRecord::*, 6> kCharacteristicFields{
    &CharacterRecord::Strength,     &CharacterRecord::Dexterity, &CharacterRecord::Endurance,
    &CharacterRecord::Intelligence, &CharacterRecord::Education, &CharacterRecord::Social};

inline constexpr std::array<std::string_view, 6> kCharacteristicNames{"Strength",     "Dexterity", "Endurance",
                                                                      "Intelligence", "Education", "Social"};

constexpr int CharacterRecord::*FieldOf(Characteristic characteristic)
{
    return kCharacteristicFields[static_cast<std::size_t>(characteristic)];
}
inline int& ValueOf(CharacterRecord& record, Characteristic characteristic) { return record.*FieldOf(characteristic); }
inline int ValueOf(const CharacterRecord& record, Characteristic characteristic)
{
    return record.*FieldOf(characteristic);
}
constexpr std::string_view NameOf(Characteristic characteristic)
{
    return kCharacteristicNames[static_cast<std::size_t>(characteristic)];
}
// Returns the characteristic with this name ("Strength"), if there is one.
constexpr std::optional<Characteristic> CharacteristicNamed(std::string_view name)
{
    for (Characteristic characteristic : kCharacteristics)
        if (NameOf(characteristic) == name) return characteristic;
    return std::nullopt;
}

}  // namespace zenovaris
