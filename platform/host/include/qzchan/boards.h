// Boards by number: the devices whose interfaces the driver daemons publish in one directory
// (qzdriverd --interface-dir), each asked its board number (GETDEVINFO).
#pragma once

#include <string>

namespace qzchan {

// The directory of the boards' device interfaces: $QZ_DEVICES ("" when it is not set).
std::string DevicesDir();

// The channel-file socket of the board numbered `board` in `dir`; false, with a message naming the
// directory in *error, when no device or more than one has that number.
bool FindBoardIn(const std::string &dir, unsigned board, std::string *socket, std::string *error);
// The same in DevicesDir(); an unset QZ_DEVICES is an error of its own.
bool FindBoard(unsigned board, std::string *socket, std::string *error);

// A device's board number from its GETDEVINFO answer; false when it does not answer.
bool DeviceBoardNumber(const std::string &socket, unsigned *board, int timeoutMs = 5000);

} // namespace qzchan
