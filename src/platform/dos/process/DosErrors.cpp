// DOS error numbers over errno. Every DOS service leaves a number pending
// (0 = success) that the caller reads once with DosError(); the host's errno
// values are turned into the nearest DOS number through one table.
#include <cerrno>

#include "DosHost.hpp"
#include "platform/Dos.hpp"

namespace dos {
namespace {

int pending = 0;

struct ErrnoMap {
  int Errno;
  int Dos;
};

constexpr ErrnoMap kErrnoTable[] = {
    {ENOENT, kFileNotFound},    {ENOTDIR, kPathNotFound},   {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},     {EACCES, kAccessDenied},    {EPERM, kAccessDenied},
    {EEXIST, kAccessDenied},    {EISDIR, kAccessDenied},    {ENOTEMPTY, kAccessDenied},
    {EBUSY, kAccessDenied},     {ETXTBSY, kAccessDenied},   {EXDEV, kNotSameDevice},
    {EMFILE, kTooManyOpen},     {ENFILE, kTooManyOpen},     {EBADF, kInvalidHandle},
    {ENOMEM, kNotEnoughMemory}, {EROFS, kWriteProtected},   {ENXIO, kDriveNotReady},
    {ENODEV, kDriveNotReady},   {EPIPE, kDeviceWriteFault}, {EAGAIN, kAccessDenied},
    {EINVAL, kAccessDenied},
};

}  // namespace

int DosError() {
  int code = pending;
  pending = 0;
  return code;
}

void SetDosError(int code) {
  pending = code;
}

namespace host {

int ErrnoToDos(int err, bool writing) {
  if (err == 0) {
    return 0;
  }
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
    return kDiskFull;
  }
  if (err == EIO) {
    return writing ? kDiskFull : kReadFault;
  }
  for (const ErrnoMap& m : kErrnoTable) {
    if (m.Errno == err) {
      return m.Dos;
    }
  }
  return writing ? kDiskFull : kReadFault;
}

int FailErrno(int err, bool writing) {
  int code = ErrnoToDos(err, writing);
  SetDosError(code);
  return code;
}

}  // namespace host
}  // namespace dos
