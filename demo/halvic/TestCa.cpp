/*
 * Makes a throwaway certificate chain by running openssl through the shell. The constructor makes
 * a temporary folder, writes the extension file and runs three commands, each using what earlier
 * steps left in the folder. The first failure sets m_error, which Ok() tests, and the destructor
 * removes the folder.
 */
#include "demo/halvic/TestCa.h"

#include <arpa/inet.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace hvtest {

namespace {

// inet_pton returns 1 only for a valid address; 16 bytes hold an IPv6 address and so an IPv4 one
// too.
bool IsIpLiteral(const std::string& inName)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, inName.c_str(), buf) == 1 || inet_pton(AF_INET6, inName.c_str(), buf) == 1;
}

}  // namespace

std::string MakeTempFolder(const char* inPrefix)
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + inPrefix + "XXXXXX";
    // mkdtemp replaces the six X's in place, so the pattern must be writable and afterwards holds
    // the folder's real name.
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern;
}

void RemoveTree(const std::string& inPath)
{
    // With an error code remove_all reports failures without throwing, which matters because the
    // destructor calls this.
    std::error_code ec;
    if (!inPath.empty())
        std::filesystem::remove_all(inPath, ec);
}

TestCa::TestCa(const std::vector<std::string>& inServerNames)
{
    m_folder = MakeTempFolder("halvic-ca-");
    if (m_folder.empty()) {
        m_error = "cannot make a temporary folder";
        return;
    }
    std::string altNames;
    for (const std::string& name : inServerNames)
        altNames += (altNames.empty() ? "" : ",") + std::string(IsIpLiteral(name) ? "IP:" : "DNS:") + name;
    {
        // The inner block closes the stream, so the file is complete on disk before openssl reads
        // it.
        std::ofstream ext(m_folder + "/server.ext");
        ext << "basicConstraints=CA:FALSE\n"
            << "keyUsage=digitalSignature,keyEncipherment\n"
            << "extendedKeyUsage=serverAuth\n";
        if (!altNames.empty())
            ext << "subjectAltName=" << altNames << "\n";
    }
    const std::string dir = "'" + m_folder + "'";
    // "-nodes" leaves the keys unencrypted, so openssl does not stop to ask for a passphrase.
    const std::string curve = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commonName = inServerNames.empty() ? "server" : inServerNames.front();
    // Signing needs the CA pair and the request, so it runs last, and && skips the remaining
    // commands after a failure.
    Run("openssl req -x509" + curve + " -keyout " + dir + "/ca.key -out " + dir +
        "/ca.pem -days 2 -subj '/CN=Halvic Test CA'") &&
        Run("openssl req" + curve + " -keyout " + dir + "/server.key -out " + dir + "/server.csr -subj '/CN=" +
            commonName + "'") &&
        Run("openssl x509 -req -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir +
            "/ca.key -CAcreateserial -out " + dir + "/server.pem -days 2 -extfile " + dir + "/server.ext");
}

TestCa::~TestCa()
{
    RemoveTree(m_folder);
}

bool TestCa::Run(const std::string& inCommand)
{
    const std::string full = inCommand + " >'" + m_folder + "/openssl.log' 2>&1";
    // This is the raw wait status: an exit code of 1 appears in the error text as 256.
    const int status = std::system(full.c_str());
    if (status == 0)
        return true;
    std::ifstream log(m_folder + "/openssl.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    m_error = "\"" + inCommand + "\" failed (status " + std::to_string(status) + "): " + text;
    return false;
}

}  // namespace hvtest
