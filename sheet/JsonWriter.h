#pragma once

#include <string>
#include <string_view>

// Writes JSON text straight into a string: the caller lays the objects out, every string value is
// escaped by the JSON library, and the keys are plain ASCII words, which JSON writes as they are.
// A document tree of the library's own, built and then written, cost four times the rules and the
// sheet together.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& Open() { return Begin('{'); }
    JsonWriter& Close() { return End('}'); }
    JsonWriter& OpenList() { return Begin('['); }
    JsonWriter& CloseList() { return End(']'); }
    // Writes the key of the next member; its value follows.
    JsonWriter& Key(std::string_view key)
    {
        Separate();
        out_ += '"';
        out_ += key;
        out_ += "\":";
        first_ = true;
        return *this;
    }
    JsonWriter& Number(int value);
    JsonWriter& Boolean(bool value)
    {
        Separate();
        out_ += value ? "true" : "false";
        return *this;
    }
    JsonWriter& String(std::string_view text)
    {
        Separate();
        out_ += Quoted(text);
        return *this;
    }
    // Writes a string already quoted and escaped.
    JsonWriter& Escaped(std::string_view quoted)
    {
        Separate();
        out_ += quoted;
        return *this;
    }

    // Returns `text` as a JSON string, quotes included. A byte that is not UTF-8 cannot arrive
    // (names are checked where they come in); should one all the same, it becomes U+FFFD rather
    // than an exception that would end the program.
    static std::string Quoted(std::string_view text);

private:
    JsonWriter& Begin(char bracket)
    {
        Separate();
        out_ += bracket;
        first_ = true;
        return *this;
    }
    JsonWriter& End(char bracket)
    {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    // A comma before every value but the first of its object or list, and none after a key.
    void Separate()
    {
        if (!first_) out_ += ',';
        first_ = false;
    }

    std::string& out_;
    bool first_ = true;
};
