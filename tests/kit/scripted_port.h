// Small in-test stand-ins for the board link: a byte port with a scripted
// board behind it, a device list held in memory, a pauser and a text sink
// that record what they are given. Everything is synchronous and clock-free.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "panel/link_texts.h"
#include "board/frame_codec.h"
#include "model/register_model.h"

namespace motavik::testing {

/// One thing that happened on the link: a frame written, or a pause.
struct LinkEvent {
  enum class Kind { kFrame, kPause };
  Kind kind = Kind::kFrame;
  std::uint8_t command = 0;
  unsigned address = 0;
  std::uint32_t value = 0;
  int ms = 0;

  bool operator==(const LinkEvent&) const = default;
};

inline LinkEvent Frame(FrameCommand c, unsigned address, std::uint32_t value = 0) {
  return {LinkEvent::Kind::kFrame, static_cast<std::uint8_t>(c), address, value, 0};
}
inline LinkEvent Write(unsigned address, std::uint32_t value) {
  return Frame(FrameCommand::kWrite, address, value);
}
inline LinkEvent Read(unsigned address) { return Frame(FrameCommand::kRead, address); }
inline LinkEvent Command(std::uint32_t code) { return Write(42, code); }
inline LinkEvent Pause(int ms) { return {LinkEvent::Kind::kPause, 0, 0, 0, ms}; }

inline std::ostream& operator<<(std::ostream& os, const LinkEvent& e) {
  if (e.kind == LinkEvent::Kind::kPause) return os << "pause " << e.ms << " ms";
  return os << "frame 0x" << std::hex << unsigned{e.command} << std::dec << " address " << e.address
            << " value 0x" << std::hex << e.value << std::dec;
}

using EventLog = std::vector<LinkEvent>;

class LoggingPauser : public Pauser {
 public:
  explicit LoggingPauser(EventLog& log) : log_(log) {}
  /// No clock: time stands still, and every pause is logged as asked.
  Moment Now() const override { return {}; }
  void PauseFrom(Moment, int ms) override { log_.push_back(motavik::testing::Pause(ms)); }

 private:
  EventLog& log_;
};

/// A byte port with a scripted board controller behind it. Writes of whole
/// frames are logged and answered at once; reads hand out what is queued.
class ScriptedPort : public BytePort {
 public:
  explicit ScriptedPort(EventLog& log) : log_(log) { words[address::kBoardId] = BoardId; }

  // ---- the board behind the port ----
  std::map<unsigned, std::uint32_t> words;             // what reads of an address answer
  std::array<std::uint16_t, kBlockWordCount> block{};  // what a block read answers
  bool silent = false;        // nothing is answered
  long replyLimit = -1;       // when >= 0, only this many bytes of each reply arrive
  bool plugged = true;        // unplugged: open fails, reads fail, writes fail
  bool writeFails = false;    // writes fail while the device stays present
  bool readFails = false;     // reads fail while the device stays present
  PortError openError{};      // when kind is not kNone, Open fails with it

  // ---- what the link did ----
  std::vector<std::string> opened;  // paths of successful opens, in order
  int openCalls = 0;
  int configures = 0;
  int purges = 0;
  int closes = 0;
  int writeCalls = 0;
  int readCalls = 0;
  PortSettings lastSettings{};

  bool Open(const std::string& path, PortError* error) override {
    ++openCalls;
    open_ = false;
    PortError e = openError;
    if (e.kind == PortError::Kind::kNone && !plugged) e = {PortError::Kind::kNotFound, "No such file or directory"};
    if (e.kind != PortError::Kind::kNone) {
      if (error) *error = e;
      return false;
    }
    opened.push_back(path);
    open_ = true;
    return true;
  }
  bool Configure(const PortSettings& s) override {
    ++configures;
    lastSettings = s;
    return open_;
  }
  void ClearErrors() override {}
  bool Write(const std::uint8_t* data, std::size_t n) override {
    ++writeCalls;
    if (!open_ || !plugged || writeFails) return false;
    if (n == kFrameSize) Answer(data);
    return true;
  }
  long Read(std::uint8_t* buf, std::size_t n) override {
    ++readCalls;
    if (!open_ || !plugged || readFails) return -1;
    const std::size_t count = std::min(n, pending_.size());
    std::copy_n(pending_.begin(), count, buf);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
    return static_cast<long>(count);
  }
  void Purge() override {
    ++purges;
    pending_.clear();
  }
  std::size_t DiscardInput() override {
    const std::size_t n = pending_.size();
    pending_.clear();
    return n;
  }
  /// No line: the board has each frame the moment it is written.
  LineTiming Timing() const override { return {}; }
  std::size_t QueuedOutput() override { return 0; }
  bool IsUsable() override { return open_ && plugged; }
  void Close() override {
    if (open_) ++closes;
    open_ = false;
  }
  bool IsOpen() const override { return open_; }

 private:
  void Answer(const std::uint8_t* frame) {
    const std::uint8_t command = frame[1];
    const unsigned address = (frame[2] >> 4) | (frame[3] & 0xF0u);
    const std::uint32_t value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(frame, kFrameSize));
    log_.push_back({LinkEvent::Kind::kFrame, command, address, value, 0});
    std::vector<std::uint8_t> reply;
    switch (static_cast<FrameCommand>(command)) {
      case FrameCommand::kWrite:
      case FrameCommand::kWriteLive:
        if (address <= 30) words[address] = value;
        return;
      case FrameCommand::kRead:
      case FrameCommand::kReadLive: {
        const BoardFrame f = EncodeFrame(static_cast<FrameCommand>(command), address, words[address]);
        reply.assign(f.begin(), f.end());
        break;
      }
      case FrameCommand::kBlockRead:
        // The header echoes the request's; the last byte carries no checksum.
        reply.assign(kBlockReplySize, 0x07);
        std::copy_n(frame, 4, reply.begin());
        for (std::size_t k = 0; k < kBlockWordCount; ++k)
          for (unsigned j = 0; j < 4; ++j)
            reply[4 + 4 * k + j] = static_cast<std::uint8_t>((((block[k] >> (4 * j)) & 0xF) << 4) | 7);
        break;
    }
    if (silent) return;
    if (replyLimit >= 0 && reply.size() > static_cast<std::size_t>(replyLimit)) reply.resize(static_cast<std::size_t>(replyLimit));
    pending_.insert(pending_.end(), reply.begin(), reply.end());
  }

  EventLog& log_;
  bool open_ = false;
  std::vector<std::uint8_t> pending_;
};

/// A device list held in memory.
class ListedDevices : public DeviceList {
 public:
  struct Entry {
    std::string description;
    std::string path;
  };
  std::vector<Entry> entries;
  bool listFails = false;
  int failingQuery = -1;        // index whose description query fails
  std::vector<unsigned> queried;  // indices whose description was asked, in order

  bool CreateList(unsigned& count) override {
    if (listFails) return false;
    count = static_cast<unsigned>(entries.size());
    return true;
  }
  bool Description(unsigned index, std::string& description) override {
    queried.push_back(index);
    if (static_cast<int>(index) == failingQuery || index >= entries.size()) return false;
    description = entries[index].description;
    return true;
  }
  bool PortPath(unsigned index, std::string& path) override {
    if (index >= entries.size() || entries[index].path.empty()) return false;
    path = entries[index].path;
    return true;
  }
};

/// Records the texts the link's events show.
struct RecordedTexts : LinkTexts {
  std::string comIndicator = "initial";
  std::string tx = "0x XXX";
  std::string rx = "0x XXX";
  std::string linkState = "initial";
  int linkStateSets = 0;

  void SetComIndicator(std::string_view t) override { comIndicator = t; }
  void SetTxEcho(std::string_view t) override { tx = t; }
  void SetRxEcho(std::string_view t) override { rx = t; }
  void SetLinkState(std::string_view t) override {
    linkState = t;
    ++linkStateSets;
  }
};

}  // namespace motavik::testing
