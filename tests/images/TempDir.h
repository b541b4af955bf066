/*
 * Creates a uniquely named folder under the test framework's temporary directory with mkdtemp, and
 * removes the whole tree in the destructor. Copying is deleted so only one object removes the
 * folder. Write and Read work in binary mode, so CR LF and UTF-16 bytes pass through unchanged.
 */
#pragma once
// A private folder for one test's files, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern = testing::TempDir() + "corvane-images-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so `pattern` afterwards holds the created path.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = m_path / name;
        // Parent folders are created first, so names such as "Samples/dorvel.kvx" work.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::filesystem::path m_path;
};
