// direct_writer_test.cpp - whatever order a writer writes, seeks and reads back in, the file
// ends up with the bytes it would have through plain calls; a recording's usual order (a
// header, the bulk, the header patched) stays direct to the end.
#include "files/direct_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace kvt::files {
namespace {

constexpr size_t kCapacity = DirectWriter::kCapacity;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A writer on a fresh file beside the plain model of what the file must hold.
class Recording {
  public:
    Recording(const test::ScratchDir& dir, bool direct)
        : path_(dir.file("out")),
          fd_(open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)),
          writer_(fd_, direct) {}
    ~Recording() { close(fd_); }

    void write(size_t count) {
        std::string bytes(count, '\0');
        for (char& c : bytes) c = static_cast<char>(next_++ % 251 + 1);
        ASSERT_TRUE(writer_.write(bytes.data(), count));
        if (model_.size() < position_ + count) model_.resize(position_ + count, '\0');
        model_.replace(position_, count, bytes);
        position_ += count;
        ASSERT_EQ(writer_.length(), model_.size());
    }
    void seek(uint64_t position) {
        writer_.seek(position);
        position_ = position;
    }
    void read(size_t count) {
        std::string got(count, '\0');
        const int64_t n = writer_.read(got.data(), count);
        const size_t expected = position_ < model_.size() ? model_.size() - position_ : 0;
        ASSERT_EQ(n, static_cast<int64_t>(std::min(count, expected)));
        got.resize(static_cast<size_t>(n));
        if (n > 0) {
            EXPECT_EQ(got, model_.substr(position_, got.size()));
        }
        position_ += got.size();
    }
    void finish_and_compare() {
        ASSERT_TRUE(writer_.finish()) << writer_.error();
        EXPECT_EQ(writer_.error(), 0);
        const std::string file = contents(path_);
        ASSERT_EQ(file.size(), model_.size());
        EXPECT_TRUE(file == model_) << "the file's bytes differ from what was written";
    }
    DirectWriter& writer() { return writer_; }
    uint64_t length() const { return model_.size(); }

  private:
    std::string path_;
    int fd_;
    DirectWriter writer_;
    std::string model_;
    uint64_t position_ = 0;
    uint32_t next_ = 0;
};

TEST(DirectWriter, ARecordingsOrderKeepsItsBulkDirectAndItsBytes) {
    // A 44-byte header, the data in libsndfile's few-kilobyte pieces, the header again.
    const size_t lengths[] = {100, 4096 - 44, kCapacity - 44, 3 * kCapacity + 5000};
    for (const size_t data : lengths) {
        SCOPED_TRACE(data);
        test::ScratchDir dir;
        Recording r(dir, true);
        const bool direct = r.writer().direct();
        r.write(44);
        for (size_t left = data; left > 0;) {
            const size_t piece = std::min<size_t>(left, 8192);
            r.write(piece);
            left -= piece;
        }
        r.seek(0);
        r.write(44);
        r.seek(r.length());
        // Direct where the file system takes it (not every one does); cached otherwise.
        EXPECT_EQ(r.writer().direct(), direct);
        r.finish_and_compare();
    }
}

TEST(DirectWriter, AnyOrderOfWritesSeeksAndReadsGivesThePlainFilesBytes) {
    for (const bool direct : {true, false}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "direct " << direct << " seed " << seed);
            test::ScratchDir dir;
            Recording r(dir, direct);
            std::mt19937 random(seed);
            for (int step = 0; step < 40; ++step) {
                const uint32_t what = random() % 10;
                // Sizes around the buffer's and the block's, and small ones.
                const size_t sizes[] = {1,
                                        44,
                                        4095,
                                        4096,
                                        4097,
                                        kCapacity - 1,
                                        kCapacity + 1,
                                        static_cast<size_t>(random() % 20000)};
                const size_t size = sizes[random() % 8];
                if (what < 6) {
                    r.write(size);
                } else if (what < 8) {
                    // Back into the head, into the written bulk, or a little past the end.
                    r.seek(random() % (r.length() + 10000));
                } else if (what == 8) {
                    r.read(size);
                } else {
                    r.seek(r.length());
                }
                if (testing::Test::HasFatalFailure()) return;
            }
            r.finish_and_compare();
        }
    }
}

TEST(DirectWriter, AFailedWriteIsKeptWithItsReason) {
    test::ScratchDir dir;
    const std::string path = dir.file("read-only");
    close(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    const int fd = open(path.c_str(), O_RDONLY);
    {
        DirectWriter writer(fd);
        const std::vector<char> bytes(kCapacity + 1, 'x');
        // The first buffer's worth goes out as it fills, the rest at finish().
        EXPECT_FALSE(writer.write(bytes.data(), bytes.size()));
        EXPECT_EQ(writer.error(), EBADF);
        EXPECT_FALSE(writer.write(bytes.data(), 1));
        EXPECT_FALSE(writer.finish());
    }
    close(fd);
}

}  // namespace
}  // namespace kvt::files
