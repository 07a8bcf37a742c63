// SPDX-License-Identifier: MIT
// The update check: the version file fetched with libcurl (plain HTTP, a bounded body, a time-out
// and a cancel), and the comma list its content is compared by.
#include "app/update_check.h"

#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <mutex>

#ifndef HEXMOOR_UPDATE_HOST
#define HEXMOOR_UPDATE_HOST "hexmoor.invalid"
#endif

namespace hexmoor
{
namespace
{
// The version file and the download page are served over plain HTTP; the body is only compared
// with the program's version, never executed or stored.
constexpr std::string_view UpdateScheme = "http://";

// A version file is a few bytes; anything larger is not one and is dropped unread.
constexpr std::size_t MaxVersionTextBytes = 64 * 1024;

struct TCurlDeleter
{
    void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};

struct TBody
{
    std::string Text;
    bool TooLong = false;
};

extern "C" std::size_t AppendBody(char* Data, std::size_t Size, std::size_t Count, void* User)
{
    auto* body = static_cast<TBody*>(User);
    const std::size_t bytes = Size * Count;
    if (body->Text.size() + bytes > MaxVersionTextBytes)
    {
        body->TooLong = true;
        return 0; // makes curl stop with a write error
    }
    body->Text.append(Data, bytes);
    return bytes;
}

// Progress callback of curl, called often also while a name is being resolved: a non-zero
// return aborts the transfer.
extern "C" int AbortWhenCancelled(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(User);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

bool IsBlankOrControl(char C)
{
    return static_cast<unsigned char>(C) <= 0x20;
}
} // namespace

std::string UpdateHost()
{
    const char* fromEnvironment = std::getenv("HEXMOOR_UPDATE_HOST");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    return HEXMOOR_UPDATE_HOST;
}

std::string VersionFileUrl(std::string_view Identifier)
{
    std::string url(UpdateScheme);
    url += UpdateHost();
    url += "/versions/";
    url += Identifier;
    url += ".txt";
    return url;
}

std::string DownloadPageUrl()
{
    std::string url(UpdateScheme);
    url += UpdateHost();
    url += "/download.php";
    return url;
}

std::string FetchVersionText(std::string_view Identifier, long TimeoutSeconds,
                             const std::atomic<bool>* Cancel)
{
    static std::once_flag globalInit;
    static bool curlReady = false;
    std::call_once(globalInit,
                   [] { curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!curlReady)
        return {};

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl)
        return {};
    const std::string url = VersionFileUrl(Identifier);
    TBody body;
    CURL* handle = curl.get();
    // No signals: the check may run on any thread. Redirects are not followed (a 3xx is not a
    // success), and only http is allowed.
    if (curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, TimeoutSeconds) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, TimeoutSeconds) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http") != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendBody) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &AbortWhenCancelled) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, Cancel) != CURLE_OK)
        return {};
    if (curl_easy_perform(handle) != CURLE_OK || body.TooLong)
        return {};
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 ||
        status > 299)
        return {};
    return std::move(body.Text);
}

std::vector<std::string> SplitCommaText(std::string_view Text)
{
    constexpr char Delimiter = ',';
    constexpr char Quote = '"';
    std::vector<std::string> items;
    std::size_t p = 0;
    const std::size_t n = Text.size();
    const auto skipBlanks = [&]
    {
        while (p < n && IsBlankOrControl(Text[p]))
            ++p;
    };

    skipBlanks();
    while (p < n)
    {
        std::string item;
        if (Text[p] == Quote)
        {
            // Quoted item: runs to the closing quote (or the end); "" inside stands for one quote.
            ++p;
            while (p < n)
            {
                if (Text[p] == Quote)
                {
                    if (p + 1 < n && Text[p + 1] == Quote)
                    {
                        item += Quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += Text[p++];
            }
        }
        else
        {
            const std::size_t start = p;
            while (p < n && !IsBlankOrControl(Text[p]) && Text[p] != Delimiter)
                ++p;
            item.assign(Text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && Text[p] == Delimiter)
        {
            if (p + 1 == n)
                items.emplace_back(); // a trailing comma ends with an empty item
            ++p;
            skipBlanks();
        }
    }
    return items;
}

TVersionCheckResult CompareVersion(std::string_view Response, std::string_view Version)
{
    if (Response.empty())
        return vcUndetermined;
    const std::vector<std::string> items = SplitCommaText(Response);
    if (items.empty())
        return vcUndetermined;
    // A single item is compared as the whole text received, so a trailing line break counts.
    const std::string_view current = items.size() == 1 ? Response : std::string_view(items[0]);
    return current == Version ? vcNoUpdate : vcUpdateAvailable;
}
} // namespace hexmoor
