/*
 * Finds who has a given file open through Samba by parsing what smbstatus --json prints.
 * SambaOpenersIn keeps the open_files entries whose fileid matches the file's device and inode. It
 * then maps each open to the session served by the same server pid, falling back to the open's uid
 * alone, and drops duplicates. SambaOpenersOf runs smbstatus only as root and only when it is
 * executable.
 */
#include "platform/SambaOpeners.h"

#include "platform/JsonReader.h"
#include "platform/Process.h"
#include "platform/ProgramOutput.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace pelmark {

namespace {

constexpr const char* kSmbstatus = "/usr/bin/smbstatus";
constexpr std::chrono::milliseconds kSmbstatusDeadline{2000};

bool SameFile(const JsonValue& open, const FileIdentity& file)
{
    const JsonValue* id = open.member("fileid");
    // The match is made on text: the JSON's devid and inode must equal exactly the decimal forms
    // of the file's numbers.
    return id != nullptr && id->textOf("devid") == std::to_string(file.device) &&
           id->textOf("inode") == std::to_string(file.inode);
}

std::string ServerProcess(const JsonValue& entry)
{
    const JsonValue* server = entry.member("server_id");
    return server != nullptr ? server->textOf("pid") : std::string();
}

// The session served by the same smbd process as the open: one process
// serves one client connection.
RemoteOpener OpenerOf(const JsonValue& open, const JsonValue* sessions)
{
    const std::string process = ServerProcess(open);
    if (sessions != nullptr)
        for (const auto& [id, session] : sessions->members)
            if (!process.empty() && ServerProcess(session) == process)
                return {session.textOf("remote_machine"), session.textOf("username")};
    // No session matched, so only the user can be named, from a uid that must be all digits;
    // anything else gives an empty opener.
    const std::string uid = open.textOf("uid");
    if (uid.empty() || uid.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return {{}, UserName(static_cast<uid_t>(std::stoul(uid)))};
}

}  // namespace

std::vector<RemoteOpener> SambaOpenersIn(const std::string& smbstatusJson, const FileIdentity& file)
{
    const std::optional<JsonValue> status = ReadJson(smbstatusJson);
    if (!status)
        return {};
    const JsonValue* files = status->member("open_files");
    if (files == nullptr)
        return {};
    std::vector<RemoteOpener> openers;
    for (const auto& [path, entry] : files->members) {
        const JsonValue* opens = entry.member("opens");
        if (!SameFile(entry, file) || opens == nullptr)
            continue;
        for (const auto& [id, open] : opens->members) {
            const RemoteOpener opener = OpenerOf(open, status->member("sessions"));
            // Several opens by the same client give one opener, kept in the order first seen.
            if (std::find(openers.begin(), openers.end(), opener) == openers.end())
                openers.push_back(opener);
        }
    }
    return openers;
}

std::vector<RemoteOpener> SambaOpenersOf(const FileIdentity& file)
{
    if (::geteuid() != 0 || ::access(kSmbstatus, X_OK) != 0)
        return {};
    const std::optional<std::string> status = ProgramOutput(kSmbstatus, {"--json"}, kSmbstatusDeadline);
    return status ? SambaOpenersIn(*status, file) : std::vector<RemoteOpener>{};
}

}  // namespace pelmark
