#pragma once
// Where REPORT.TXT lives. One place decides it for both programs, so the
// window and pelmark-check always read and write the same report.
//
//   $PELMARK_REPORT_DIR, when it is set;
//   beside the program, when it runs from the folder it was built or
//   unpacked in;
//   $XDG_DATA_HOME/pelmark/ (by default ~/.local/share/pelmark/, and with
//   no $HOME the home folder of the user's password entry) for a program
//   that was installed: never a system folder such as /usr/bin, whoever
//   runs it.
//
// A program is installed when the install rules have laid the marker
// share/pelmark/installed beside its bin folder, so a --prefix or a
// DESTDIR needs no rebuild.

#include <string>

namespace pelmark {

// The marker, relative to the bin folder (as the install rules lay it).
extern const char* const kInstalledMarker;

// What the place depends on, gathered so that the rule can be tested.
struct ReportPlaceFacts {
    std::string reportDirVariable;  // $PELMARK_REPORT_DIR, empty when unset
    std::string programFolder;      // with a trailing "/"
    bool installed = false;         // the marker is beside the bin folder
    std::string dataHome;           // $XDG_DATA_HOME, empty when unset
    std::string home;               // $HOME, empty when unset
    std::string passwordHome;       // the user's home in the password file
};

// The report's folder for those facts, with a trailing "/".
std::string ReportFolderFor(const ReportPlaceFacts& facts);

// The facts of this process.
ReportPlaceFacts ReportPlaceOfThisProgram();

// The report's folder for this program, made when it is a data folder of
// the user's that is not there yet; with a trailing "/".
std::string ReportFolder();

// ReportFolder() + "REPORT.TXT".
std::string ReportFilePath();

}  // namespace pelmark
