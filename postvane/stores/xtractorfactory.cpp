/*
 * Chooses the reader for a mail store in two separate steps: a file extension gives a client type,
 * and a client type gives a new reader that the caller owns. An unknown extension yields nothing,
 * whereas an unknown type still yields a reader.
 */
#include "postvane/stores/xtractorfactory.h"

#include "postvane/stores/beckyxtractor.h"
#include "postvane/stores/livemailxtractor.h"
#include "postvane/stores/netscapextractor.h"
#include "postvane/stores/oextractor.h"
#include "postvane/stores/outlookxtractor.h"

std::optional<MailClientType> MailClientTypeForExtension(const std::string& extension) {
  std::string upper = extension;
  // Raises only a to z, independent of the locale. The dot is part of the match: ".pst" is found,
  // "pst" is not.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == ".DBX") return MailClientType::OutlookExpress;
  if (upper == ".PST") return MailClientType::Outlook;
  if (upper == ".MBX") return MailClientType::Eudora;
  if (upper == ".BMF") return MailClientType::Becky;
  if (upper == ".EML") return MailClientType::WindowsLiveMail;
  return std::nullopt;
}

std::unique_ptr<MailXtractor> CreateXtractor(MailClientType type) {
  switch (type) {
    case MailClientType::Outlook:
      return std::make_unique<OutlookXtractor>();
    case MailClientType::Eudora:
    // Both types share one reader, so a ".mbx" file is read by NetscapeXtractor.
    case MailClientType::NetscapeMozilla:
      return std::make_unique<NetscapeXtractor>();
    case MailClientType::Becky:
      return std::make_unique<BeckyXtractor>();
    case MailClientType::WindowsLiveMail:
      return std::make_unique<LiveMailXtractor>();
    case MailClientType::OutlookExpress:
    // Any other value ends here too, so the result is never null.
    default:
      return std::make_unique<OEXtractor>();
  }
}
