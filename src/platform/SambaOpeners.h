#pragma once
// Who has a file open through the Samba server of this machine: the client
// machine and the user, as the server's own smbstatus tells them. Asked
// only as root (smbstatus shows others' opens to root alone) and only of
// /usr/bin/smbstatus, called by that path.

#include "platform/HostFiles.h"

#include <string>
#include <vector>

namespace pelmark {

// The clients that have `file` open, each once. None when not known: not
// root, no smbstatus, it failed or took longer than 2 s, or it names no
// open of the file (which says nothing of other programs).
std::vector<RemoteOpener> SambaOpenersOf(const FileIdentity& file);

// The same from what `smbstatus --json` printed.
std::vector<RemoteOpener> SambaOpenersIn(const std::string& smbstatusJson, const FileIdentity& file);

}  // namespace pelmark
