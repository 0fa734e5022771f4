/*
 * Turns the updater's state and errors into lines for the user. Nothing is kept between calls, so
 * a caller picks up a new language, version or state by asking again. offered() decides for both
 * headline() and offerLine() whether a version is on offer, while status() goes through the states
 * itself and hands a failure to error().
 */
#include "notices/UpdateTexts.h"

#include "platform/UpdateConfig.h"
#include "workspace/InterfaceText.h"

namespace parvane::UpdateTexts {

QString versionLine() {
    return QStringLiteral("Parvane ") + UpdateConfig::current().currentVersion;
}

namespace {

// The version on offer, while an update is offered, downloading or downloaded.
std::optional<QString> offered(const AppUpdates& updates) {
    // Both the item and a fitting state are needed. An item that is still held while the updater
    // is checking or has failed does not count as on offer.
    const std::optional<UpdateItem>& item = updates.item();
    const AppUpdates::State state = updates.state();
    if (item && (state == AppUpdates::State::available || state == AppUpdates::State::downloading ||
                 state == AppUpdates::State::ready))
        return item->version;
    return std::nullopt;
}

} // namespace

QString headline(const AppUpdates& updates) {
    const std::optional<QString> version = offered(updates);
    // With 2.0 running and 2.1 downloading this reads "Parvane 2.1"; if the download then fails it
    // falls back to "Parvane 2.0".
    return version ? QStringLiteral("Parvane ") + *version : versionLine();
}

QString offerLine(const AppUpdates& updates) {
    const std::optional<QString> version = offered(updates);
    if (!version)
        return {};
    // The version is filled in after the language is chosen, so each translation can place %1
    // where its word order needs it. Both texts must keep the marker.
    return A(QStringLiteral("可更新到 Parvane %1"), QStringLiteral("Parvane %1 is available"))
        .arg(*version);
}

QString cardNote() {
    // The text describes the updater's order of work: download, verify, then open in the system's
    // installer. It has to change along with that order.
    return A(QStringLiteral(
                 "点击检查后，可查看更新说明并下载完整安装包；安装包通过签名验证后，会交给系统的"
                 "软件包安装程序打开。你的本机记录和账号资料会保留。"),
             QStringLiteral("Check for updates to read the changes and download the full "
                            "package. Once its signature is verified, it opens in your system's "
                            "package installer. Your local records and account data are kept."));
}

QString verificationNote() {
    return A(QStringLiteral("更新源和安装包都经过签名验证；未通过验证的更新不会提供安装。"),
             QStringLiteral("The update feed and the package are signature-verified; an update "
                            "that fails verification is never offered."));
}

QString checkButton() {
    return A(QStringLiteral("检查并加载更新"), QStringLiteral("Check for updates"));
}

QString status(const AppUpdates& updates) {
    const std::optional<UpdateItem>& item = updates.item();
    switch (updates.state()) {
    // Idle shares the checking line, so the window reads the same just before a check begins as
    // during it.
    case AppUpdates::State::idle:
    case AppUpdates::State::checking:
        return A(QStringLiteral("正在检查更新…"), QStringLiteral("Checking for updates…"));
    case AppUpdates::State::upToDate:
        return A(QStringLiteral("Parvane 已是最新版本。"),
                 QStringLiteral("Parvane is up to date."));
    case AppUpdates::State::available:
        // %1 is the offer and %2 the running version: "Parvane 2.1 is available (you have 2.0)."
        // Passing both to one arg() call replaces them in a single pass, so a percent sign inside
        // the first value is not taken for a marker.
        return A(QStringLiteral("有新版本 Parvane %1 可用（当前 %2）。"),
                 QStringLiteral("Parvane %1 is available (you have %2)."))
            .arg(item ? item->version : QString(), UpdateConfig::current().currentVersion);
    case AppUpdates::State::downloading:
        return A(QStringLiteral("正在下载 Parvane %1…"), QStringLiteral("Downloading Parvane %1…"))
            .arg(item ? item->version : QString());
    case AppUpdates::State::ready:
        return A(QStringLiteral("安装包已下载并通过签名验证。"),
                 QStringLiteral("The package is downloaded and its signature verified."));
    case AppUpdates::State::failed:
        // A failed state that carries no error gives an empty line.
        return updates.error() ? error(*updates.error()) : QString();
    }
    // The switch has no default, which lets a compiler warn when a new state is added without a
    // line. This return serves only values outside the listed states.
    return QString();
}

// Gives each kind its own line. Only http and olderBuild insert failure.detail(); the other kinds
// have fixed texts, so a detail they carry is not shown.
QString error(const UpdateError& failure) {
    using K = UpdateError::Kind;
    switch (failure.kind()) {
    case K::noKey:
        return A(QStringLiteral("此版本没有配置更新签名密钥，无法验证更新。"),
                 QStringLiteral("This build has no update signing key, so updates cannot be "
                                "verified."));
    case K::unsafeAddress:
        return A(QStringLiteral("更新地址不是安全的 https 地址，已拒绝。"),
                 QStringLiteral("The update address is not a secure (https) address; refused."));
    case K::network:
        return A(QStringLiteral("无法连接更新服务器，或连接已中断。"),
                 QStringLiteral("Could not reach the update server, or the connection broke."));
    case K::http:
        // A detail of "404" reads "The update server answered with an error (404)."
        return A(QStringLiteral("更新服务器返回错误（%1）。"),
                 QStringLiteral("The update server answered with an error (%1)."))
            .arg(failure.detail());
    case K::missingSignature:
        return A(QStringLiteral("更新没有签名，已拒绝。"),
                 QStringLiteral("The update is not signed; refused."));
    case K::badSignature:
        // This kind concerns the feed; packageSignature below concerns the downloaded file.
        return A(QStringLiteral("更新源的签名验证失败，已拒绝。"),
                 QStringLiteral("The update feed's signature does not verify; refused."));
    case K::malformed:
        return A(QStringLiteral("更新源的内容无法读取。"),
                 QStringLiteral("The update feed could not be read."));
    case K::olderBuild:
        return A(QStringLiteral("更新源提供的版本 %1 比当前版本旧，已拒绝。"),
                 QStringLiteral("The feed offers version %1, older than this one; refused."))
            .arg(failure.detail());
    case K::lengthMismatch:
        // The line tells the user that the file is gone, as does the one for packageSignature, so
        // these kinds belong only where the package has been deleted.
        return A(QStringLiteral("下载的安装包大小与更新源不符，已删除。"),
                 QStringLiteral("The downloaded package has the wrong size; it was deleted."));
    case K::packageSignature:
        return A(QStringLiteral("安装包的签名验证失败，已删除。"),
                 QStringLiteral("The package's signature does not verify; it was deleted."));
    case K::disk:
        return A(QStringLiteral("无法保存安装包。"), QStringLiteral("Could not save the package."));
    case K::notOpened:
        return A(QStringLiteral("无法打开安装包。"), QStringLiteral("Could not open the package."));
    case K::cancelled:
        return A(QStringLiteral("下载已取消。"), QStringLiteral("Download cancelled."));
    }
    return QString();
}

} // namespace parvane::UpdateTexts
