#pragma once
// Records the links handed to the system's opener for as long as it lives, in place of the
// system's own (machines without a desktop have nothing to open links with).
#include <string>
#include <vector>

#include "sys/open_url.h"

struct OpenedLinks {
    std::vector<std::string> urls;
    OpenedLinks() {
        sys::set_url_opener([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    ~OpenedLinks() { sys::set_url_opener({}); }
    OpenedLinks(const OpenedLinks&) = delete;
    OpenedLinks& operator=(const OpenedLinks&) = delete;
};
