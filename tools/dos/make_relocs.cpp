// make_relocs.cpp - a build-time tool run on the host: finds the words of
// the flat DOS image that hold absolute addresses, by comparing two links
// of it at bases 0 and 0x10000000, and writes the start-up's relocation
// table (a 32-bit count, then the offsets of those words). It checks that
// the table turns the first link into the second.
//
//   make_relocs IMAGE_AT_0 IMAGE_AT_BASE OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDelta = 0x10000000;

bool ReadAll(const char* path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

uint32_t Word(const std::vector<uint8_t>& v, size_t at) {
    uint32_t w;
    std::memcpy(&w, &v[at], 4);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_relocs IMAGE_AT_0 IMAGE_AT_BASE OUTPUT\n");
        return 64;
    }
    std::vector<uint8_t> a, b;
    if (!ReadAll(argv[1], a) || !ReadAll(argv[2], b)) {
        std::fprintf(stderr, "make_relocs: cannot read the images\n");
        return 1;
    }
    if (a.size() != b.size()) {
        std::fprintf(stderr, "make_relocs: the two links differ in size\n");
        return 1;
    }
    // An address moved by kDelta changes only its top byte, by 0x10.
    std::vector<uint32_t> relocs;
    std::vector<uint8_t> check = a;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (i < 3 || static_cast<uint8_t>(b[i] - a[i]) != 0x10 || a[i - 1] != b[i - 1] ||
            a[i - 2] != b[i - 2] || a[i - 3] != b[i - 3]) {
            std::fprintf(stderr, "make_relocs: unexpected difference at 0x%zx\n", i);
            return 1;
        }
        const size_t at = i - 3;
        relocs.push_back(static_cast<uint32_t>(at));
        const uint32_t w = Word(check, at) + kDelta;
        std::memcpy(&check[at], &w, 4);
    }
    if (check != b) {
        std::fprintf(stderr, "make_relocs: the table does not reproduce the second link\n");
        return 1;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    const uint32_t count = static_cast<uint32_t>(relocs.size());
    std::fwrite(&count, 4, 1, out);
    if (count) std::fwrite(relocs.data(), 4, count, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
