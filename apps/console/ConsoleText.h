// Text helpers of the terminal front end.
#pragma once

#include <string>
#include <vector>

namespace amfield::console {

// One line of text in double quotes; a line break or a quote inside stays visible as an escape.
inline std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                q += "\\\"";
                break;
            case '\\':
                q += "\\\\";
                break;
            case '\n':
                q += "\\n";
                break;
            case '\r':
                q += "\\r";
                break;
            case '\t':
                q += "\\t";
                break;
            default:
                q += c;
        }
    }
    return q + "\"";
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace amfield::console
