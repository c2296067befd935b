/*
 * Carries an error number and optional message to the caller, by returned outcome or by exception.
 * Holders share one error_info through add and remove, and it owns a private copy of the text.
 */
#include <cstring>

#include "kernel/api.h"

error_info::error_info(int number, const char* message) : number_(number), message_(nullptr) {
  if (message) {
    message_ = new char[std::strlen(message) + 1];
    std::strcpy(message_, message);
  }
}

error_info::~error_info() { delete[] message_; }

const char* error_info::error_message() const { return message_ ? message_ : ""; }

outcome& outcome::operator=(const outcome& other) {
  if (this == &other) return *this;
  // Added before the old one is removed, since both outcomes may hold the same info_.
  if (other.info_) other.info_->add();
  if (info_) info_->remove();
  err_ = other.err_;
  info_ = other.info_;
  return *this;
}

acis_exception::acis_exception(int err, error_info* e) : error_number(err), info_(e) {
  if (info_) info_->add();
}

acis_exception::acis_exception(const acis_exception& other) : acis_exception(other.error_number, other.info_) {}

acis_exception::~acis_exception() {
  if (info_) info_->remove();
}

error_info* kernel_detail::g_globalErrorInfo = nullptr;

void sys_error(int err, error_info* e) { throw acis_exception(err == 0 ? KERNEL_INTERRUPTED : err, e); }
