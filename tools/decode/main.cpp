// amfield-decode: describes box frames given as hexadecimal, as arguments or on standard input, or
// the frames of a trace written by the front ends' --trace.
#include <iostream>
#include <iterator>
#include <string>

#include "amfield/Version.h"
#include "tools/decode/FrameDescriber.h"
#include "tools/decode/TraceDecode.h"

int main(int argc, char** argv) {
    std::string hexText;
    // Only argv[1] is checked for an option; an option in a later place is read as hex.
    if (argc > 1) {
        const std::string first = argv[1];
        if (first == "-h" || first == "--help") {
            std::cout
                << "Usage: amfield-decode [HEX...]\n"
                   "  or:  amfield-decode --trace FILE\n"
                   "Describes box frames: the header, the envelope (box message or management "
                   "packet),\n"
                   "the decrypted body and, for a known reply, the text or alert a screen would "
                   "show.\n"
                   "The frames are read as hexadecimal from HEX, or from standard input when no "
                   "argument\n"
                   "is given: frames back to back, white space ignored.\n"
                   "\n"
                   "Options:\n"
                   "  --trace FILE   describe each frame of a trace: the frames sent to and "
                   "received\n"
                   "                 from a burner box, one per line with its time\n"
                   "  -h, --help     this text\n"
                   "  --version      the version of this program\n"
                   "\n"
                   "Exit status: 0 when every frame was read, 1 when one could not be read, 2 "
                   "when the\n"
                   "input is not hexadecimal or the trace cannot be opened.\n";
            return 0;
        }
        if (first == "--version") {
            std::cout << "amfield-decode " << amfield::kShortVersion << " build "
                      << amfield::kBuildNumber << "\n";
            return 0;
        }
        if (first == "--trace") {
            // --trace takes exactly one file; no other argument may follow it.
            if (argc != 3) {
                std::cerr << "usage: amfield-decode --trace FILE\n";
                return 2;
            }
            return amfield::decode::runTrace(argv[2], std::cout, std::cerr);
        }
        // Arguments are joined with spaces; since white space is ignored, "EE EE" and "EEEE" read
        // the same, and a frame may span arguments.
        for (int i = 1; i < argc; ++i)
            (hexText += argv[i]) += ' ';
    } else {
        // With no arguments, all of standard input is read until end of file.
        hexText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    // run's status, 0, 1 or 2, becomes the exit code.
    return amfield::decode::run(hexText, std::cout, std::cerr);
}
