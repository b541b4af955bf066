/*
 * Holds every user-facing text of the upgrade run as compile-time constants, with no logic of its
 * own. Numbered messages share one shape: a heading such as "Write Error #13 ", a blank line, then
 * one sentence, the shape MessageHeading and MessageOneLine take apart. Warnings, the question and
 * the success text are one line each; the status-line texts carry no line breaks.
 */
#pragma once
// Every text the upgrade run shows: message boxes, captions and status-line texts. The message
// boxes' CR LF pairs are line breaks.

namespace runtext {

// Captions.
inline constexpr const char* kCaption = "Corvane Varevad Uvi";
inline constexpr const char* kNoteCaption = "NOTE";
inline constexpr const char* kPpsCaption = "Corvane PPS";

// Numbered messages.
inline constexpr const char* kCommError1 =
    "Communication Error #1 \r\n\r\nUSB device not connected! \r\n"
    "Please connect the pager programming cradle to your PC and try again.";
// Read Errors #1 to #3 share their body and differ only in the heading, so the heading alone tells
// these failures apart.
inline constexpr const char* kReadError1 =
    "Read Error #1 \r\n\r\nUnable to read the pager. Please try again. ";
inline constexpr const char* kReadError2 =
    "Read Error #2 \r\n\r\nUnable to read the pager. Please try again. ";
inline constexpr const char* kReadError3 =
    "Read Error #3 \r\n\r\nUnable to read the pager. Please try again. ";
// This one, Write Error #5 and Write Error #17 say the connection timed out instead of the plain
// "Unable to ..." sentence.
inline constexpr const char* kReadError5 =
    "Read Error #5 \r\n\r\nUnable to read the pager; connection timed out.  Please try again. ";
inline constexpr const char* kReadError8 =
    "Read Error #8 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError1 =
    "Write Error #1 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError2 =
    "Write Error #2 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError3 =
    "Write Error #3 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError4 =
    "Write Error #4 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError5 =
    "Write Error #5 \r\n\r\nUnable to write the pager; connection timed out. Please try again. ";
inline constexpr const char* kWriteError12 =
    "Write Error #12 \r\n\r\nUnable to write the pager. Please try again. ";
// MessageHeading gives "Write Error #13" for this text: the first line with its trailing blank
// removed.
inline constexpr const char* kWriteError13 =
    "Write Error #13 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError14 =
    "Write Error #14 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError15 =
    "Write Error #15 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError16 =
    "Write Error #16 \r\n\r\nUnable to write the pager. Please try again. ";
inline constexpr const char* kWriteError17 =
    "Write Error #17 \r\n\r\nUnable to write the pager; connection timed out. Please try again. ";
inline constexpr const char* kWriteError18 =
    "Write Error #18 \r\n\r\nUnable to write the pager. Please try again. ";

// Warnings, the question and the success message.
inline constexpr const char* kSelfProgramWarning =
    "WARNING: Please check the self-program mode and then try again. ";
// Ends in "than the " with no full stop; kWarningEnd holds the ". " that closes such a sentence,
// and kCpNewerWarning has the same form.
inline constexpr const char* kFwNewerWarning =
    "WARNING: The firmware version of pager must be less than the ";
inline constexpr const char* kCpNewerWarning =
    "WARNING: The codeplug version of pager must be less than the ";
inline constexpr const char* kWarningEnd = ". ";
// The only question here; its answer is the button the host's ShowMessage returns, and after a
// cancel that is IDCANCEL.
inline constexpr const char* kPreserveQuestion = "Do you want to preserve the codeplug data from Pager? ";
// Keeps a trailing blank like most texts here; MessageHeading drops trailing blanks, so for a
// one-line text it gives the whole text without them.
inline constexpr const char* kSuccess = "Pager has been successfully programmed !! ";
// Our own: shown instead of starting a run when the firmware image cannot be used.
inline constexpr const char* kHexFileFault =
    "Hex file Error \r\n\r\nThe firmware file cannot be used; the pager was "
    "not touched.\r\n\r\n";
// Our own: the system refused a thread or memory the run needs; nothing was sent to the pager.
inline constexpr const char* kOutOfResources =
    "Upgrade Error \r\n\r\nThe upgrade could not go on: the system is out of resources (memory or "
    "threads). Close other programs and try again.";

// Status line.
inline constexpr const char* kStatusStart = "Start the Upgrade";
// Status-line texts carry no CR LF pairs.
inline constexpr const char* kStatusReady = "Ready to update the firmware.";
inline constexpr const char* kStatusReadFw = "Read FW Version!";
inline constexpr const char* kStatusTimeOut = "Time Out";
inline constexpr const char* kStatusReadCp = "Read CP Version!";
inline constexpr const char* kStatusFwDone = "Completed the program firmware file.";
inline constexpr const char* kStatusPleaseWait = "Please wait while Write codeplug file to pager.";
inline constexpr const char* kStatusLoadingCodeplug = "Loading default codeplug file... ";
inline constexpr const char* kStatusUpdating = "Updating firmware to pager...";
// Erase, boot erase and boot swap each have their own failure text, as the three lines here show.
inline constexpr const char* kStatusEraseError = "Erase Error ! ";
inline constexpr const char* kStatusBootEraseError = "Boot Erase Error ! ";
inline constexpr const char* kStatusSwapError = "Boot Swap Error!";
inline constexpr const char* kStatusWritingCodeplug = "Writing default codplug file to Pager...";
inline constexpr const char* kStatusCodeplugDone = "Completed the program codplug file.";
// Our own: the cradle was unplugged (or lost its USB connection) during the run.
inline constexpr const char* kStatusCradleGone = "Cradle disconnected!";

} // namespace runtext
