/*
 * Keeps two lists under one mutex: the entries present now, which Add, Remove and SetPath edit,
 * and a snapshot that CreateList copies from them. Description and PortPath index the snapshot, so
 * an edit reaches their callers after the next CreateList and indexes keep their meaning until
 * then. Bridge frames sit apart in a map by path, so they take effect at once and outlast the
 * removal of an entry.
 */
#include "sim/sim_device_list.h"

#include <algorithm>
#include <utility>

namespace motavik::sim {

SimDeviceList::SimDeviceList(std::vector<Entry> entries) : entries_(std::move(entries)) {}

bool SimDeviceList::CreateList(unsigned& count) {
  std::lock_guard lock(mutex_);
  ++creates_;
  // A failed build empties the snapshot too, so indexes from an earlier successful list stop
  // resolving; the attempt has already been counted.
  if (createFails_) {
    count = 0;
    built_.clear();
    return false;
  }
  built_ = entries_;
  count = static_cast<unsigned>(built_.size());
  return true;
}

bool SimDeviceList::Description(unsigned index, std::string& description) {
  std::lock_guard lock(mutex_);
  if (index >= built_.size()) return false;
  description = built_[index].description;
  return true;
}

bool SimDeviceList::PortPath(unsigned index, std::string& path) {
  std::lock_guard lock(mutex_);
  if (pathFails_ || index >= built_.size()) return false;
  path = built_[index].path;
  return true;
}

void SimDeviceList::Add(Entry entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

bool SimDeviceList::Remove(std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto before = entries_.size();
  std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
  return entries_.size() != before;
}

void SimDeviceList::SetPath(std::string_view description, std::string path) {
  std::lock_guard lock(mutex_);
  // The first match alone changes; a later entry with the same description keeps its path.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.description == description; });
  if (it == entries_.end()) {
    entries_.push_back({std::string(description), std::move(path)});
  } else {
    it->path = std::move(path);
  }
}

std::optional<std::chrono::microseconds> SimDeviceList::BridgeFrame(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = frames_.find(path);
  if (it == frames_.end()) return std::nullopt;
  return it->second;
}

void SimDeviceList::SetBridgeFrame(const std::string& path, std::chrono::microseconds frame) {
  std::lock_guard lock(mutex_);
  // Zero or less erases the key, so BridgeFrame answers nullopt and not a zero duration.
  if (frame.count() > 0)
    frames_[path] = frame;
  else
    frames_.erase(path);
}

std::vector<SimDeviceList::Entry> SimDeviceList::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void SimDeviceList::SetCreateFails(bool fails) {
  std::lock_guard lock(mutex_);
  createFails_ = fails;
}

void SimDeviceList::SetPathFails(bool fails) {
  std::lock_guard lock(mutex_);
  pathFails_ = fails;
}

unsigned SimDeviceList::createCount() const {
  std::lock_guard lock(mutex_);
  return creates_;
}

}  // namespace motavik::sim
