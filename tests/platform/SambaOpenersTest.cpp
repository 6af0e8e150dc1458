// Who has a file open, from what smbstatus --json prints: the open found
// by the file's device and inode, its client by the server process that
// serves both.

#include "platform/SambaOpeners.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

// As Samba 4.17 prints it for one client holding T.DBF (shortened: the
// fields read are all there).
const char* const kStatus = R"({"timestamp": "2026-12-14T03:04:55.309014+0000", "version": "4.17.12-Debian",
 "sessions": {"1585930796": {"session_id": "1585930796", "server_id": {"pid": "10975", "task_id": "0"},
   "uid": 1001, "gid": 1001, "username": "buh", "groupname": "buh", "remote_machine": "ws-12",
   "hostname": "ipv4:10.0.0.12:44318"},
  "7": {"session_id": "7", "server_id": {"pid": "2000"}, "username": "kassa", "remote_machine": "ws-3"}},
 "tcons": {},
 "open_files": {"/srv/base/T.DBF": {"service_path": "/srv/base", "filename": "T.DBF",
   "fileid": {"devid": 65024, "inode": 10953384, "extid": 0}, "num_pending_deletes": 0,
   "opens": {"10975/3": {"server_id": {"pid": "10975", "task_id": "0"}, "uid": 1001,
       "sharemode": {"hex": "0x00000000", "text": ""}, "oplock": {"BATCH": true, "text": "BATCH"}},
     "10975/4": {"server_id": {"pid": "10975"}, "uid": 1001},
     "3000/1": {"server_id": {"pid": "3000"}, "uid": 0}}},
  "/srv/base/OTHER.DBF": {"fileid": {"devid": 65024, "inode": 5},
   "opens": {"2000/1": {"server_id": {"pid": "2000"}, "uid": 1002}}}}})";

TEST(SambaOpeners, TheClientsOfTheFileAreNamedOnceEach)
{
    const std::vector<RemoteOpener> openers = SambaOpenersIn(kStatus, FileIdentity{65024, 10953384});
    // A process that serves no session is told by its user alone.
    EXPECT_EQ(openers, (std::vector<RemoteOpener>{{"ws-12", "buh"}, {"", "root"}}));
    EXPECT_EQ(SambaOpenersIn(kStatus, FileIdentity{65024, 5}), (std::vector<RemoteOpener>{{"ws-3", "kassa"}}));
    EXPECT_TRUE(SambaOpenersIn(kStatus, FileIdentity{1, 10953384}).empty());
}

TEST(SambaOpeners, AnythingButSmbstatusJsonNamesNobody)
{
    for (const char* text : {"", "not json", "{\"open_files\": [1, 2]}", "{\"open_files\": {\"x\": 1}}",
                             "{\"open_files\": {} } trailing"})
        EXPECT_TRUE(SambaOpenersIn(text, FileIdentity{65024, 10953384}).empty()) << text;
}

}  // namespace
}  // namespace pelmark
