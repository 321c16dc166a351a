#include "JsonWriter.h"

#include <charconv>
#include <nlohmann/json.hpp>

JsonWriter& JsonWriter::Number(int value)
{
    Separate();
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
}

std::string JsonWriter::Quoted(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
