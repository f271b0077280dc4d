#pragma once
// System access to resources. Res reads; ResMut reads freely and marks the
// resource changed only through write(), so a system that takes write access
// but leaves the value alone does not trigger change detection.
#include <cstdint>

#include "engine/world.h"

namespace engine {

template <class T>
class Res {
 public:
  Res(detail::Resource<T>& cell, std::uint32_t last_run) : cell_(&cell), last_run_(last_run) {}
  const T& operator*() const { return cell_->value; }
  const T* operator->() const { return &cell_->value; }
  // Inserted or written after this system's previous run (on the first run:
  // inserted at all).
  bool is_changed() const { return cell_->changed_tick > last_run_; }

 private:
  detail::Resource<T>* cell_;
  std::uint32_t last_run_;
};

template <class T>
class ResMut {
 public:
  ResMut(detail::Resource<T>& cell, std::uint32_t last_run, std::uint32_t this_run)
      : cell_(&cell), last_run_(last_run), this_run_(this_run) {}
  const T& operator*() const { return cell_->value; }
  const T* operator->() const { return &cell_->value; }
  T& write() {
    cell_->changed_tick = this_run_;
    return cell_->value;
  }
  bool is_changed() const { return cell_->changed_tick > last_run_; }

 private:
  detail::Resource<T>* cell_;
  std::uint32_t last_run_;
  std::uint32_t this_run_;
};

}  // namespace engine
