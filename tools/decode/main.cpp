// amfield-decode: describes box frames given as hexadecimal, as arguments or on standard input, or
// the frames of a trace written by the front ends' --trace.
#include <iostream>
#include <iterator>
#include <string>

#include "tools/decode/FrameDescriber.h"
#include "tools/decode/TraceDecode.h"

int main(int argc, char** argv) {
    std::string hexText;
    if (argc > 1) {
        const std::string first = argv[1];
        if (first == "-h" || first == "--help") {
            std::cout << "usage: amfield-decode [HEX...]\n"
                         "       amfield-decode --trace FILE\n"
                         "Describes the box frames in HEX (or standard input when no argument is "
                         "given):\n"
                         "frames back to back, white space ignored.\n"
                         "With --trace, describes each frame of a trace written by --trace FILE.\n";
            return 0;
        }
        if (first == "--trace") {
            if (argc != 3) {
                std::cerr << "usage: amfield-decode --trace FILE\n";
                return 2;
            }
            return amfield::decode::runTrace(argv[2], std::cout, std::cerr);
        }
        for (int i = 1; i < argc; ++i)
            (hexText += argv[i]) += ' ';
    } else {
        hexText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    return amfield::decode::run(hexText, std::cout, std::cerr);
}
