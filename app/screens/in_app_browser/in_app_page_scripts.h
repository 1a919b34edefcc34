#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include "models/json_value.h"

#include <vector>

namespace tamsu {

// The in-app browser's page scripts and style rules. The script texts are resources; the
// values they work with (selectors, CSS, a blob address) reach them as JSON data in the call
// that runs them, never as script source.
class InAppPageScripts {
public:
    InAppPageScripts() = delete;

    // The 15 selectors and 6 rules that apply until the backend supplies its own.
    static QStringList defaultHideSelectors();
    static std::vector<Json> defaultStyleRules();
    // The declarations that hide an element.
    static QString hideDeclarations();

    // The selector list of the hiding pass: the selectors joined by ", ".
    static QString buildQuerySelector(const QStringList &hideSelectors);
    // The CSS text of the style element. Throws std::runtime_error when a rule's "selector"
    // or "styles" is present but not a text.
    static QString buildInjectedCSS(const QStringList &hideSelectors, const std::vector<Json> &styleRules);

    // Runs once at the start of every document (a user script).
    static QString earlyScript();
    // Run at every load stop; throws std::runtime_error as buildInjectedCSS does.
    static QString mainScript(const QStringList &hideSelectors, const std::vector<Json> &styleRules);
    // Resolves one blob address into window.__tamsuResolvedData.
    static QString blobResolverScript(const QString &blobUrl);

private:
    // `function` (a script text that is a function expression) called with `argument`.
    static QString call(const QString &function, const nlohmann::json &argument);
};

} // namespace tamsu
