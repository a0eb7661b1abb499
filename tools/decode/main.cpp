// amfield-decode: describes box frames given as hexadecimal, as arguments or on standard input.
#include <iostream>
#include <iterator>
#include <string>

#include "tools/decode/FrameDescriber.h"

int main(int argc, char** argv) {
    std::string hexText;
    if (argc > 1) {
        const std::string first = argv[1];
        if (first == "-h" || first == "--help") {
            std::cout << "usage: amfield-decode [HEX...]\n"
                         "Describes the box frames in HEX (or standard input when no argument is "
                         "given):\n"
                         "frames back to back, white space ignored.\n";
            return 0;
        }
        for (int i = 1; i < argc; ++i)
            (hexText += argv[i]) += ' ';
    } else {
        hexText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    return amfield::decode::run(hexText, std::cout, std::cerr);
}
