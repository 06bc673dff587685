#include "core/titles/TitleFile.h"

#include "core/files/FileError.h"
#include "core/text/CharCase.h"
#include "core/text/Cp1252.h"
#include "core/titles/TitleTag.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace quillon {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxStemBytes = 200;
constexpr std::size_t kBufferSize = std::size_t{256} << 10;
// Copies of frames that lie in the recording in one piece are joined up to this size.
constexpr std::uint64_t kMaxRange = std::uint64_t{8} << 20;

// Characters that FAT, exFAT or NTFS refuse in a name, besides the control characters.
bool Forbidden(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Windows keeps these names for devices, with any extension.
bool ReservedDeviceName(std::string_view base) {
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    const std::string lower = LowerCaseAscii(base);
    if (std::find(plain.begin(), plain.end(), lower) != plain.end()) return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
           lower[3] >= '1' && lower[3] <= '9';
}

// Replaces what a file name cannot or should not hold, and cuts it on a character boundary.
std::string SafeFileName(const std::string& text) {
    std::string name = ValidUtf8(text, "_");
    for (char& ch : name)
        if (Forbidden(static_cast<unsigned char>(ch))) ch = '_';
    if (!name.empty() && name.front() == '.') name.front() = '_';
    const std::size_t dot = name.find('.');
    if (ReservedDeviceName(std::string_view(name).substr(0, dot)))
        name.insert(dot == std::string::npos ? name.size() : dot, "_");
    if (name.size() > kMaxStemBytes) {
        std::size_t end = kMaxStemBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return name;
}

// Errors that every file in the target folder would meet: they stop the cut.
bool StopsTheCut(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case EIO:
    case ENOENT:
    case ENOTDIR:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENODEV:
    case ENXIO:
    case ESTALE:
        return true;
    default:
        return false;
    }
}

// Errors of a name that the file system takes as invalid.
bool NameRefused(int err) {
    return err == EINVAL || err == EPERM || err == EILSEQ;
}

} // namespace

std::string TitleFileStem(const TTitle& title, const std::string& recordingPath) {
    std::string name = TitleName(title);
    if (name.empty()) {
        std::string time = TimeText(title.Start);
        std::replace(time.begin(), time.end(), ':', '-');
        name = fs::path(recordingPath).stem().string() + " " + time;
    }
    return SafeFileName(name);
}

TTitleFile::TTitleFile(const TTitle& title, std::string stemPath, std::string recordingName,
                       int sourceFd)
    : title_(title), stemPath_(std::move(stemPath)), recordingName_(std::move(recordingName)),
      sourceFd_(sourceFd) {}

void TTitleFile::Append(const TFrame& f) {
    if (!started_) Open(f);
    if (!file_) return; // failed: the title's remaining frames go nowhere
    if (f.Offset >= 0) {
        if (rangeLength_ > 0 &&
            rangeOffset_ + static_cast<std::int64_t>(rangeLength_) == f.Offset &&
            rangeLength_ < kMaxRange) {
            rangeLength_ += f.Length;
            return;
        }
        FlushRange();
        FlushBuffer();
        rangeOffset_ = f.Offset;
        rangeLength_ = f.Length;
        return;
    }
    FlushRange();
    if (buffer_.size() + f.Length > kBufferSize) FlushBuffer();
    if (file_) buffer_.insert(buffer_.end(), f.Data, f.Data + f.Length);
}

void TTitleFile::Complete() {
    FlushRange();
    FlushBuffer();
    if (file_) file_->StartWriteback();
}

std::string TTitleFile::Name(int& n, int syncError) {
    if (!file_) return {};
    if (syncError != 0) {
        Fail(syncError, DisplayPath());
        return {};
    }
    for (n = std::max(n, 1);; ++n) {
        const std::string path =
            stemPath_ + (n > 1 ? " (" + std::to_string(n) + ")" : "") + extension_;
        const int err = file_->LinkNew(path);
        if (err == 0) {
            ++n;
            file_.reset();
            return path;
        }
        if (err != EEXIST || n >= 99999) {
            Fail(err, path, true);
            return {};
        }
    }
}

void TTitleFile::Fail(int err, const std::string& path, bool naming) {
    // A name refused where the folder took a temporary file is this name's fault alone.
    const bool nameRefused = naming && NameRefused(err) && file_->HasTemporaryName();
    // The file goes either way, so that one whose flush failed is not named after all.
    file_.reset();
    buffer_.clear();
    rangeLength_ = 0;
    if (StopsTheCut(err) && !nameRefused) throw TFileError(CreateErrorText(path, err));
    error_ = CreateErrorText(path, err);
    if (nameRefused) error_ += " (Der Name ist im Zielordner nicht erlaubt.)";
}

void TTitleFile::Open(const TFrame& first) {
    started_ = true;
    extension_ = first.Adts ? ".aac" : ".mp2";
    file_ = std::make_unique<TNewFile>();
    if (const int err = file_->Create(DisplayPath())) return Fail(err, DisplayPath());
    const std::string tag = RenderTitleTag(title_, recordingName_, first.Start);
    if (!WriteAll(file_->Fd(), tag.data(), tag.size())) return Fail(errno, DisplayPath());
    bytes_ += tag.size();
}

void TTitleFile::FlushBuffer() {
    if (buffer_.empty() || !file_) return;
    if (!WriteAll(file_->Fd(), buffer_.data(), buffer_.size())) return Fail(errno, DisplayPath());
    bytes_ += buffer_.size();
    buffer_.clear();
}

// Copies the range inside the kernel; by reading and writing where it cannot, or where it
// fails, so that a read error is told from a write error.
void TTitleFile::FlushRange() {
    if (rangeLength_ == 0 || !file_) return;
    off_t offset = rangeOffset_;
    auto left = static_cast<std::size_t>(rangeLength_);
    rangeLength_ = 0;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(sourceFd_, &offset, file_->Fd(), nullptr, left, 0);
        if (n > 0) {
            left -= static_cast<std::size_t>(n);
            bytes_ += static_cast<std::uint64_t>(n);
        } else if (n == 0) {
            throw TStreamReadError(); // the recording shrank
        } else if (errno != EINTR) {
            return CopyByReading(offset, left);
        }
    }
}

void TTitleFile::CopyByReading(std::int64_t offset, std::size_t left) {
    std::vector<std::uint8_t> chunk(std::min(left, kBufferSize));
    while (left > 0) {
        const ssize_t n = ::pread(sourceFd_, chunk.data(), std::min(left, chunk.size()), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw TStreamReadError();
        if (!WriteAll(file_->Fd(), chunk.data(), static_cast<std::size_t>(n)))
            return Fail(errno, DisplayPath());
        bytes_ += static_cast<std::uint64_t>(n);
        offset += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace quillon
