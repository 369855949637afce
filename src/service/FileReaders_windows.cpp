/*
 * Decides from a file's access list whether anyone but SYSTEM, the Administrators, a service
 * account or the file's owner may read it. othersCanRead fetches the owner and the list, then
 * walks the allow entries that grant reading. It stops at the first entry whose account is none of
 * those. keepOthersOutAdvice gives the matching remedy.
 */
#include "FileReaders.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <windows.h>

#include <aclapi.h>

namespace {

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type);
}

// A service's own account, NT SERVICE\NAME: S-1-5-80-...
bool isServiceAccount(PSID sid)
{
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    const PSID_IDENTIFIER_AUTHORITY authority = GetSidIdentifierAuthority(sid);
    // Compares the six authority bytes and the first sub-authority only, so every NT SERVICE
    // account passes, not just the instance's own.
    return std::equal(std::begin(nt.Value), std::end(nt.Value), std::begin(authority->Value)) &&
           *GetSidSubAuthorityCount(sid) >= 1 && *GetSidSubAuthority(sid, 0) == SECURITY_SERVICE_ID_BASE_RID;
}

} // namespace

bool othersCanRead(const QString& path)
{
    std::wstring name = path.toStdWString();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false; // the reading of the file says what is wrong with it
    // No list at all lets everyone in.
    bool others = dacl == nullptr;
    for (DWORD i = 0; dacl && i < dacl->AceCount && !others; ++i) {
        void* ace = nullptr;
        // Only allow entries can make the answer true; deny entries and other types are skipped,
        // not subtracted.
        if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // An entry counts as reading when its mask has read data, generic read or generic all.
        // Write bits alone are ignored.
        if (!(allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)))
            continue;
        const PSID sid = PSID(&allowed->SidStart);
        // The owner counts as allowed too; when no owner came back, that test is skipped.
        others = !(isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid) ||
                   isServiceAccount(sid) || (owner && EqualSid(sid, owner)));
    }
    // owner and dacl point into descriptor, so it is freed only after the loop.
    LocalFree(descriptor);
    return others;
}

QString keepOthersOutAdvice()
{
    return QStringLiteral("leave SYSTEM, the Administrators and the service's account alone in its access list, as "
                          "vortand --install does for an instance's file");
}
