// Runs the fuzz target without libFuzzer: every file of the seed folders
// given on the command line, then a fixed number of random inputs from a
// fixed seed (each one partly made of valid frames so that the dispatcher
// is reached). Built by the ordinary compiler into the test suite.
#include "protocol/FrameCodec.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    int files = 0;
    for (int a = 1; a < argc; ++a) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(argv[a], ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++files;
        }
    }
    std::mt19937 rng(20261212);
    const int randomInputs = 3000;
    for (int n = 0; n < randomInputs; ++n) {
        std::vector<std::uint8_t> input;
        const int steps = int(rng() % 40);
        for (int s = 0; s < steps; ++s) {
            if (rng() % 3 == 0) {
                std::vector<std::uint8_t> payload(rng() % 24);
                for (auto &b : payload)
                    b = std::uint8_t(rng());
                const auto f = kv512::frame::encode(std::uint8_t(rng() % 32), std::uint8_t(rng() % 3), payload);
                input.push_back(std::uint8_t(((f.size() - 1) << 2) & 0xFC));   // op 0: feed the frame
                input.insert(input.end(), f.begin(), f.end());
            } else {
                const int len = int(rng() % 12);
                for (int k = 0; k < len; ++k)
                    input.push_back(std::uint8_t(rng()));
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("replayed %d seed files and %d random inputs\n", files, randomInputs);
    return 0;
}
