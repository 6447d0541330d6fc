#pragma once

#include <QUrl>

namespace qvn::app {

// Which links taken from outside text (an answer, an address built from what a person typed) are
// handed to the desktop. Every place that opens such a link goes through here, so one rule decides
// for the answer's prose, the decision row's trace link and the dashboard address alike.

// Only web pages (http, https, with a host) and mail addresses (mailto, with an address) are
// openable: a link to a file, to this application's own scheme or to any other handler is not,
// because the desktop would run whatever program claims it.
bool isOpenableLink(const QUrl& url);

// Opens the link in the desktop's handler when it is openable; does nothing otherwise. A mail link
// opens as its bare address: mail programs act on a mail link's fields ("attach=" adds a local
// file, "bcc=" a hidden recipient, "body=" words the person never wrote), and none of those may
// come from outside text.
void openLinkSafely(const QUrl& url);

}  // namespace qvn::app
