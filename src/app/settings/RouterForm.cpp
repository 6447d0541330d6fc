#include "app/settings/RouterForm.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cctype>

#include "qvnkit/settings/UrlParts.h"

namespace qvn::app {
namespace {

bool isSpace(QChar c) {
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

PlatformError validation(std::string_view message) {
  return PlatformError::local(PlatformError::Code::validation, std::string(message));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool holdsControl(std::string_view text) {
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return std::any_of(value.begin(), value.end(),
                     [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

std::string RouterForm::trimSpaces(std::string_view text) {
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  qsizetype start = 0;
  qsizetype end = value.size();
  while (start < end && isSpace(value.at(start))) ++start;
  while (end > start && isSpace(value.at(end - 1))) --end;
  return value.mid(start, end - start).toStdString();
}

std::variant<RouterForm::Entry, PlatformError> RouterForm::clean() const {
  Entry entry;
  entry.platformUrl = trimmingTrailingSlashes(trimSpaces(url));
  entry.apiPrefix = prefix;
  entry.tenant = trimSpaces(tenant);

  // The client speaks http and https only and sends its paths after the address, so anything
  // else would be stored and then fail, or send the key somewhere unexpected.
  const auto parts = UrlParts::parse(entry.platformUrl);
  if (!parts || parts->host.empty() || parts->query || parts->fragment) {
    return validation(addressMessage);
  }
  const std::string scheme = lower(parts->scheme);
  if (scheme != "http" && scheme != "https") return validation(addressMessage);

  // The tenant travels in a request header, where a line break would start a header of its own.
  if (holdsControl(entry.tenant)) return validation(tenantMessage);
  return entry;
}

bool RouterForm::sameRouter(const Settings& a, const Settings& b) {
  return a.baseURL() == b.baseURL() && a.apiPrefix == b.apiPrefix;
}

RouterForm RouterForm::load(const Settings& settings) {
  RouterForm form;
  form.url = settings.isHostedRouter() ? std::string() : settings.platformUrl;
  form.prefix = settings.apiPrefix;
  form.tenant = settings.tenant;
  return form;
}

}  // namespace qvn::app
