/*
 * Finds the tools' INI file, decodes one of its sections and hands the port choices in it to the
 * link. LoadPortChoices takes a path, normally from ToolSettingsPath, has ReadIniSection collect
 * the [Ports] keys, and passes each choice through io6's check before setting it. ReadIniSection
 * trims each line and sends the value part through DecodeValue, which undoes quoting and escapes
 * and yields UTF-8. A missing path, file or section is not an error: it simply gives no choices
 * and no problems.
 */
#include "tool_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "port_choice.h"

namespace velmar {

namespace {

// The carriage return is dropped only at the end: the file is read in binary mode, so a CRLF line
// still carries it after getline.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Appends one code as one to three UTF-8 bytes, enough for codes up to 0xFFFF; the callers pass at
// most four hex or three octal digits. 0x448 takes the middle branch: 0xC0 | 0x11 and 0x80 | 0x08,
// giving D1 88.
void PutUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The -1 for anything else is what ends the \x loop in DecodeValue.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A value as the settings library writes it: parts in double quotes where
// they hold a separator, backslash escapes, \xHHHH for a character it would
// not write plainly, and "@@" for a text that begins with "@".
std::string DecodeValue(const std::string& raw)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Quotes are dropped wherever they stand; separators between them need no special care,
        // since other plain characters are copied as they are.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // A lone backslash at the very end has nothing to escape and is copied as it is.
        if (c == '\\' && i + 1 < raw.size()) {
            const char e = raw[++i];
            switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                unsigned code = 0;
                int digits = 0;
                while (i + 1 < raw.size() && digits < 4 && HexDigit(raw[i + 1]) >= 0) {
                    code = code * 16 + unsigned(HexDigit(raw[++i]));
                    ++digits;
                }
                PutUtf8(out, code);
                break;
            }
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                unsigned code = unsigned(e - '0');
                int digits = 1;
                // At most three octal digits in all: \101 goes 1, 8, 65 and gives "A".
                while (i + 1 < raw.size() && digits < 3 && raw[i + 1] >= '0' && raw[i + 1] <= '7') {
                    code = code * 8 + unsigned(raw[++i] - '0');
                    ++digits;
                }
                PutUtf8(out, code);
                break;
            }
            default: out += e; break;  // \\ \" \' \? and a backslash before anything else
            }
            continue;
        }
        out += c;
        (void)quoted;
    }
    // Only one "@" goes, so a stored "@@odd" reads back as "@odd".
    if (out.rfind("@@", 0) == 0)
        out.erase(0, 1);
    return out;
}

}  // namespace

std::string ToolSettingsPath()
{
#ifdef _WIN32
    const char* app = std::getenv("APPDATA");
    if (!app || !*app)
        return {};
    return std::string(app) + "\\Velmar\\velmar-tools.ini";
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and the path then comes from HOME.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/Velmar/velmar-tools.ini";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return std::string(home) + "/.config/Velmar/velmar-tools.ini";
#endif
}

std::map<std::string, std::string> ReadIniSection(const std::string& path, const std::string& section)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return values;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[') {
            // Each header decides afresh, by exact, case-sensitive match, so a section that
            // appears twice is read in both places.
            inside = t == "[" + section + "]";
            continue;
        }
        if (!inside)
            continue;
        // The first "=" splits the line, so later ones stay in the value: k=a=b gives "a=b".
        const size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        // A repeated key keeps its last value. The key itself is trimmed but not decoded.
        values[Trim(t.substr(0, eq))] = DecodeValue(Trim(t.substr(eq + 1)));
    }
    return values;
}

std::vector<std::string> LoadPortChoices(const std::string& path)
{
    std::vector<std::string> problems;
    if (path.empty())
        return problems;
    const auto ports = ReadIniSection(path, "Ports");
    for (int n = 1; n <= 8; ++n) {
        const auto it = ports.find("Com" + std::to_string(n));
        // A missing or empty choice makes no call, so the link keeps what it had for that item.
        if (it == ports.end() || it->second.empty())
            continue;
        std::string normalized, why;
        // A choice the windows would leave out leaves the item automatic here too.
        if (io6::CheckPortChoice(it->second, normalized, why))
            io6::SetPortChoice(n, normalized);
        else
            problems.push_back("Com" + std::to_string(n) + ": the stored choice is left out (" + why + "); Com" +
                               std::to_string(n) + " is automatic");
    }
    // Echo removal, as the Ports dialog keeps it beside the choice.
    for (int n = 1; n <= 8; ++n) {
        // Unlike the choice, echo is set for all eight items, to false unless the value is exactly
        // "true".
        const auto it = ports.find("Com" + std::to_string(n) + "Echo");
        io6::SetPortEchoChoice(n, it != ports.end() && it->second == "true");
    }
    return problems;
}

}  // namespace velmar
