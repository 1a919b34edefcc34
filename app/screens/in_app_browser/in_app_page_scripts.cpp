/*
 * Assembles the in-app browser's page scripts. Script texts are read from Qt resources once and
 * cached in function statics. call wraps each one in an immediately invoked expression whose
 * single argument is JSON. mainScript derives both the hiding selector list and the injected style
 * sheet from the same hide selectors and style rules, and puts the early script in front. Style
 * rules are JSON objects whose "selector" and "styles" are read through ruleText, which throws on
 * a value that is not text.
 */
#include "screens/in_app_browser/in_app_page_scripts.h"

#include <QFile>

#include <stdexcept>

namespace tamsu {

namespace {

QString readScript(const QString &name)
{
    // Scripts live under :/assets/in_app/ in the resource system. A missing one ends the process
    // through qFatal instead of yielding an empty script.
    QFile file(QStringLiteral(":/assets/in_app/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A rule's value as text; an absent (or null) value is the empty text.
QString ruleText(const Json &rule, const char *key)
{
    // Throwing here, rather than skipping the rule, carries a malformed rule out to the callers of
    // buildInjectedCSS and mainScript.
    if (!rule.is_object())
        throw std::runtime_error("a style rule is not an object");
    const auto it = rule.find(key);
    // A missing key and a JSON null both come back empty, and buildInjectedCSS then leaves that
    // rule out.
    if (it == rule.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw std::runtime_error(std::string("the style rule's \"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QStringList InAppPageScripts::defaultHideSelectors()
{
    return {
        QStringLiteral("ms-console-subheader"),
        QStringLiteral(".ms-console-subheader"),
        QStringLiteral(".safety-info-container"),
        QStringLiteral(".return-to-build"),
        QStringLiteral("mat-dialog-actions a"),
        QStringLiteral(".description.ng-star-inserted"),
        QStringLiteral(".footer"),
        QStringLiteral(".boqOnegoogleliteOgbOneGoogleBar"),
        QStringLiteral("button.mat-mdc-button.mat-unthemed"),
        QStringLiteral("p.tos-dialog-content"),
        QStringLiteral("ms-logo-icon"),
        QStringLiteral("h1.tos-headline"),
        QStringLiteral(".banner-container"),
        QStringLiteral(".side-nav-menu-button"),
        QStringLiteral("top-bar-actions"),
    };
}

std::vector<Json> InAppPageScripts::defaultStyleRules()
{
    const auto rule = [](const char *selector, const char *styles) {
        return Json{{"selector", selector}, {"styles", styles}};
    };
    return {
        rule("label.mdc-label", "font-size: 0 !important;"),
        rule("label.mdc-label::after", "content: \"select this checkbox and continue\"; font-size: 14px;"),
        rule("web-preview", "border-radius: 0 !important;"),
        rule(".container.ng-star-inserted", "padding: 0 !important;"),
        rule("chat-app", "padding: 0px !important;"),
        rule("#app-root", "padding: 0px !important;"),
    };
}

QString InAppPageScripts::hideDeclarations()
{
    return QStringLiteral("display: none !important; visibility: hidden !important; height: 0 !important; "
                          "overflow: hidden !important; pointer-events: none !important;");
}

QString InAppPageScripts::buildQuerySelector(const QStringList &hideSelectors)
{
    return hideSelectors.join(QStringLiteral(", "));
}

QString InAppPageScripts::buildInjectedCSS(const QStringList &hideSelectors,
                                           const std::vector<Json> &styleRules)
{
    QStringList selectors = hideSelectors;
    // .tamsu-hidden is always appended, so the hiding rule exists even for an empty list. For
    // example, ["a", ".b"] gives "a, .b, .tamsu-hidden { display: none ... }".
    selectors << QStringLiteral(".tamsu-hidden");
    QString css = selectors.join(QStringLiteral(", ")) + QStringLiteral(" { ") + hideDeclarations() +
                  QStringLiteral(" }");
    for (const Json &rule : styleRules) {
        const QString selector = ruleText(rule, "selector");
        const QString styles = ruleText(rule, "styles");
        // A rule with an empty selector or empty styles adds nothing. For example, {"selector":
        // "x", "styles": null} is dropped, while a rule whose styles is a number throws in
        // ruleText.
        if (!selector.isEmpty() && !styles.isEmpty())
            css += u' ' + selector + QStringLiteral(" { ") + styles + QStringLiteral(" }");
    }
    return css;
}

QString InAppPageScripts::earlyScript()
{
    // The resource is read on the first call only; every later call returns the cached text.
    static const QString s_early = readScript(QStringLiteral("early_page_script.js"));
    return s_early;
}

QString InAppPageScripts::mainScript(const QStringList &hideSelectors, const std::vector<Json> &styleRules)
{
    static const QString s_main = readScript(QStringLiteral("main_page_script.js"));
    // The selector list and the CSS travel as JSON strings, so quotes or line ends inside them
    // cannot end the script's literal.
    const nlohmann::json data{{"selector", utf8(buildQuerySelector(hideSelectors))},
                              {"css", utf8(buildInjectedCSS(hideSelectors, styleRules))}};
    // The early script first: in a page where it did not run at document start (the page
    // was there before the view's scripts), it captures blobs from now on. Elsewhere its
    // flag makes it return at once.
    return earlyScript() + u'\n' + call(s_main, data);
}

QString InAppPageScripts::blobResolverScript(const QString &blobUrl)
{
    static const QString s_resolver = readScript(QStringLiteral("blob_resolver.js"));
    // The blob address becomes the function's single JSON string argument.
    return call(s_resolver, nlohmann::json(utf8(blobUrl)));
}

QString InAppPageScripts::call(const QString &function, const nlohmann::json &argument)
{
    // ASCII-only JSON is a valid script literal whatever the text holds (quotes, line ends,
    // U+2028 and U+2029 included).
    const std::string literal = argument.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // trimmed drops white space around the resource text, such as a final newline, so the result
    // reads (function ...)(argument);.
    return u'(' + function.trimmed() + QStringLiteral(")(") + QString::fromStdString(literal) +
           QStringLiteral(");");
}

} // namespace tamsu
