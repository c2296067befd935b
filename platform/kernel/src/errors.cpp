#include <cstring>

#include "kernel/api.h"

error_info::error_info(int number, const char* message) : number_(number), message_(nullptr) {
  if (message) {
    message_ = new char[std::strlen(message) + 1];
    std::strcpy(message_, message);
  }
}

error_info::~error_info() { delete[] message_; }

void error_info::add() { ++refs_; }

void error_info::remove() {
  if (--refs_ == 0) delete this;
}

const char* error_info::error_message() const { return message_ ? message_ : ""; }

outcome::outcome(int err, error_info* e) : err_(err), info_(e) {
  if (info_) info_->add();
}

outcome::outcome(const outcome& other) : outcome(other.err_, other.info_) {}

outcome& outcome::operator=(const outcome& other) {
  if (this == &other) return *this;
  if (other.info_) other.info_->add();
  if (info_) info_->remove();
  err_ = other.err_;
  info_ = other.info_;
  return *this;
}

outcome::~outcome() {
  if (info_) info_->remove();
}

acis_exception::acis_exception(int err, error_info* e) : error_number(err), info_(e) {
  if (info_) info_->add();
}

acis_exception::acis_exception(const acis_exception& other) : acis_exception(other.error_number, other.info_) {}

acis_exception::~acis_exception() {
  if (info_) info_->remove();
}

namespace {
error_info* g_globalErrorInfo = nullptr;
}

void set_global_error_info(error_info* e) { g_globalErrorInfo = e; }

error_info* get_global_error_info() { return g_globalErrorInfo; }

void sys_error(int err, error_info* e) { throw acis_exception(err == 0 ? KERNEL_INTERRUPTED : err, e); }
