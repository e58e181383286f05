/*
 * Gives tests a scratch folder that lives exactly as long as its TempDir object, plus helpers that
 * read and write whole files as raw bytes, reduce a large body to its size and FNV-1a hash for
 * log-friendly comparison, and skip a leading ID3v2 tag to reach a song's audio.
 */
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdio>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillet::testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern holds the created folder's real
    // path afterwards; throwing here means no TempDir ever exists without its folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, because both iterators then compare
    // equal.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view AudioAfterId3v2(std::string_view bytes) {
    if (bytes.size() < 10 || bytes.substr(0, 3) != "ID3") return bytes;
    std::size_t size = 10;
    // The tag size is four 7-bit bytes at offsets 6 to 9, added to the 10-byte header: bytes 00 00
    // 02 01 give 2<<7 + 1 = 257, so the audio starts at 267.
    for (std::size_t i = 6; i < 10; ++i) {
        size += (static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) & 0x7Fu))
                << (7 * (9 - i));
    }
    // A tag claiming more bytes than exist returns the whole input unchanged.
    return size > bytes.size() ? bytes : bytes.substr(size);
}

std::string SizeAndHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits plus the terminating NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(bytes.size()) + " bytes, fnv1a " + hex;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quillet::testing_support
