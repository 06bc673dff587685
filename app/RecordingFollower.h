// Follows a recording that grows while it is open: a timer reads what has arrived into a live
// scan (the core's, as quillon-scan --follow uses it), so that the window can show it.
#pragma once

#include "core/files/GrowingFile.h"
#include "core/scan/LiveScan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace quillon {

class TRecordingFollower : public QObject {
    Q_OBJECT

public:
    // How long a recording may stay the same before it counts as finished.
    static constexpr int kIdleMs = 60000;

    // Watches the recording that a scan read to scannedSize bytes (pid: the audio PID of a
    // transport stream, 0 for an audio file). Nothing is read until the file grows; then the
    // live scan reads it from its start, in steps that leave the window responsive.
    TRecordingFollower(const QString& path, std::uint16_t pid, std::uint64_t scannedSize,
                       QObject* parent = nullptr);
    ~TRecordingFollower() override;

    // The live scan, valid once Grown has been signalled.
    const TLiveScan& Scan() const { return *scan_; }
    // The file has grown since its scan.
    bool HasGrown() const { return grown_; }
    // The bytes read so far.
    std::uint64_t Size() const { return file_ ? file_->Position() : 0; }

signals:
    // Bytes past the scanned size have been read into the scan.
    void Grown();
    // The recording has not grown for kIdleMs (or, if it never grew, watching ends).
    void Ended();
    // The file became shorter or was replaced; following has stopped.
    void Failed(const QString& message);

private:
    void Tick();

    QString path_;
    std::uint16_t pid_;
    std::uint64_t scannedSize_;
    std::unique_ptr<TGrowingFile> file_;
    std::unique_ptr<TLiveScan> scan_;
    bool grown_ = false;
    QTimer timer_;
    QElapsedTimer sinceGrowth_;
};

} // namespace quillon
