/*
 * Hands back an empty QVariant without looking at type or URL.
 */
#include "ui/offlinetextdocument.h"

QVariant TOfflineTextDocument::loadResource(int, const QUrl&) { return {}; }
