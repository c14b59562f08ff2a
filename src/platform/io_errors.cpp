/*
 * One stateless switch folds many errno values into the few numbers that runtime_error reports and
 * exits with, so a caller must save errno before a cleanup call can overwrite it.
 */
#include "platform/io_errors.hpp"

#include <cerrno>

#include "platform/system.hpp"

namespace rewrap::platform {

std::uint8_t dos_error(int err, Access access) {
  switch (err) {
    case ENOENT:
      return error_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return error_path_not_found;
    case EMFILE:
    case ENFILE:
      return error_too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    // The O_EXCL open in create_output ends here, as 5, when the name is already taken.
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return error_access_denied;
    case EBADF:
      return error_invalid_handle;
    case ENOMEM:
      return error_not_enough_memory;
    case EXDEV:
      return error_not_same_device;
    case ENOSPC:
    case EDQUOT:
      return error_disk_write;
    default:
      // EIO, for instance, gives 100 when reading and 101 when writing.
      return access == Access::reading ? error_disk_read : error_disk_write;
  }
}

}  // namespace rewrap::platform
