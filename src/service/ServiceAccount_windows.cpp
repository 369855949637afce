/*
 * Derives a service's virtual account name and security identifier from the service's name, and
 * puts an access list naming that account on a file. restrictToService gets the identifiers of
 * SYSTEM, the Administrators and the Users from wellKnownSid and the account's from serviceSid. It
 * turns each into an entry with grant and writes the list to the file as a protected list.
 */
#include "ServiceAccount.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {

std::vector<BYTE> wellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    // Sized for the largest identifier, then cut to the size Windows reports; an empty vector
    // stands for failure, and restrictToService checks for it.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = DWORD(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

EXPLICIT_ACCESSW grant(std::vector<BYTE>& sid, DWORD rights)
{
    EXPLICIT_ACCESSW entry = {};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    // The entry points into sid's buffer rather than copying it, so the vector must stay alive and
    // unchanged until SetEntriesInAclW has read the entries; restrictToService keeps every one of
    // them as a local for that.
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
    return entry;
}

} // namespace

QString serviceAccount(const QString& service)
{
    return QStringLiteral("NT SERVICE\\") + service;
}

QByteArray serviceSid(const QString& service)
{
    const QString upper = service.toUpper();
    QByteArray utf16;
    for (const QChar c : upper) {
        // Each UTF-16 unit goes in little-endian whatever the host's byte order, so "svc" hashes
        // as the six bytes of "SVC".
        const char16_t unit = qToLittleEndian(c.unicode());
        utf16.append(reinterpret_cast<const char*>(&unit), 2);
    }
    const QByteArray hash = QCryptographicHash::hash(utf16, QCryptographicHash::Sha1);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    DWORD parts[5];
    // The 20-byte SHA-1 digest is split into five 32-bit little-endian values, which follow the
    // service base value to make the six sub-authorities.
    for (int i = 0; i < 5; ++i)
        parts[i] = qFromLittleEndian<quint32>(hash.constData() + 4 * i);
    PSID sid = nullptr;
    if (!AllocateAndInitializeSid(&nt, 6, SECURITY_SERVICE_ID_BASE_RID, parts[0], parts[1], parts[2], parts[3],
                                  parts[4], 0, 0, &sid))
        return {};
    // Copied out before FreeSid releases the identifier that AllocateAndInitializeSid allocated.
    const QByteArray bytes(static_cast<const char*>(sid), int(GetLengthSid(sid)));
    FreeSid(sid);
    return bytes;
}

QString serviceSidText(const QString& service)
{
    QByteArray sid = serviceSid(service);
    wchar_t* text = nullptr;
    if (sid.isEmpty() || !ConvertSidToStringSidW(reinterpret_cast<PSID>(sid.data()), &text))
        return {};
    const QString result = QString::fromWCharArray(text);
    LocalFree(text);
    return result;
}

QString restrictToService(const QString& path, const QString& service, ServiceAccess access)
{
    std::vector<BYTE> system = wellKnownSid(WinLocalSystemSid);
    std::vector<BYTE> administrators = wellKnownSid(WinBuiltinAdministratorsSid);
    std::vector<BYTE> users = wellKnownSid(WinBuiltinUsersSid);
    const QByteArray sid = serviceSid(service);
    std::vector<BYTE> account(sid.begin(), sid.end());
    if (system.empty() || administrators.empty() || users.empty() || account.empty())
        return QStringLiteral("Cannot name the accounts of the access list of %1: %2")
            .arg(path, qt_error_string(int(GetLastError())));

    std::vector<EXPLICIT_ACCESSW> entries = {grant(system, FILE_ALL_ACCESS), grant(administrators, FILE_ALL_ACCESS)};
    if (access == ServiceAccess::Read) {
        entries.push_back(grant(account, FILE_GENERIC_READ));
    } else {
        entries.push_back(grant(account, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE));
        entries.push_back(grant(users, FILE_GENERIC_READ));
    }
    PACL acl = nullptr;
    // With no old list given, the new one holds these entries alone; on success acl is allocated
    // here and freed once the file has it.
    DWORD result = SetEntriesInAclW(ULONG(entries.size()), entries.data(), nullptr, &acl);
    if (result == ERROR_SUCCESS) {
        std::wstring name = path.toStdWString();
        // Protected: nothing of the folder's list is inherited, so that no one else keeps a way in.
        result = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, acl, nullptr);
        LocalFree(acl);
    }
    // result holds the failure of whichever call failed first; an empty string means the list is
    // in place.
    if (result == ERROR_SUCCESS)
        return {};
    return QStringLiteral("Cannot give %1 its access list: %2").arg(path, qt_error_string(int(result)));
}
