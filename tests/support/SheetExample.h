#pragma once

#include <string>

#include "CharacterRecord.h"

namespace zenovaris {

// Anna, the character whose finished sheet the tests know byte for byte.
inline CharacterRecord AnnaRecord()
{
    CharacterRecord record;
    record.CharacterName = "Anna";
    record.Strength = 7;
    record.Dexterity = 8;
    record.Endurance = 6;
    record.Intelligence = 9;
    record.Education = 10;
    record.Social = 11;
    record.Title = "Knight";
    record.Rank = "None";
    record.Age = 30;
    record.Service = "Scouts";
    record.Terms = 3;
    record.RetirementPay = 0;
    record.Cash = 20000;
    record.ScoutShip = 1;
    return record;
}

// Anna's skills box as the skills text leaves it: every line ends with CRLF, the last included.
inline const std::string kAnnaSkills =
    "BASIC SKILLS:\r\nPilot-1\r\nVacc Suit-1\r\nWEAPONS SKILLS:\r\nBody Pistol-1\r\n";

// Anna's sheet: 37 lines, each ended by CRLF except the last.
inline const std::string kAnnaSheet =
    "PERSONAL DATA\r\n"
    "\r\n"
    "NAME: Anna\r\n"
    "\r\n"
    "UNIVERSAL PERSONALITY PROFILE\r\n"
    "Strength: 7\r\n"
    "Dexterity: 8\r\n"
    "Endurance: 6\r\n"
    "Intelligence: 9\r\n"
    "Education: 10\r\n"
    "Social: 11\r\n"
    "\r\n"
    "TITLE: Knight\r\n"
    "\r\n"
    "AGE: 30 years\r\n"
    "\r\n"
    "SERVICE HISTORY\r\n"
    "\r\n"
    "SERVICE: Scouts\r\n"
    "\r\n"
    "TERMS SERVED: 3\r\n"
    "\r\n"
    "SKILLS\r\n"
    "\r\n"
    "BASIC SKILLS:\r\n"
    "Pilot-1\r\n"
    "Vacc Suit-1\r\n"
    "WEAPONS SKILLS:\r\n"
    "Body Pistol-1\r\n"
    "\r\n"
    "OTHER DETAILS\r\n"
    "\r\n"
    "Cash: 20000 credits\r\n"
    "\r\n"
    "Owns Scout Starship (type S).\r\n"
    "\r\n"
    "ZAS Form 2";

}  // namespace zenovaris
