/*
 * Shows the help texts as a single scrolling column of labels. viewDidLoad walks through
 * sections() with a running top position, so the height of each text decides where the next label
 * starts, and the final position becomes the content height. The layout is worked out once, from
 * the view's width at load.
 */
#include "Controllers/Intro/TLUseGuideViewController.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/StatusBar.h"

namespace {

constexpr double kMargin = 15;

os::Label* addLabel(os::View* parent, double top, double width, const QString& text, const QFont& font,
                    const QColor& color)
{
    auto* label = new os::Label({{kMargin, top}, {width, 0}});
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    // Zero means no line limit, so the text wraps and sizeThatFits gives the height of the full
    // text at this width. The label's height of 0 stands until then.
    label->setNumberOfLines(0);
    const os::Size fitted = label->sizeThatFits({width, 0});
    label->setFrame({{kMargin, top}, {width, fitted.height}});
    parent->addSubview(label);
    return label;
}

}  // namespace

TLUseGuideViewController::TLUseGuideViewController()
{
    setTitle(QStringLiteral("使用帮助"));
    setHidesBottomBarWhenPushed(true);
}

QList<TLUseGuideViewController::Section> TLUseGuideViewController::sections()
{
    // The numbers are part of the titles, so moving or inserting a section means renumbering by
    // hand.
    return {
        {QStringLiteral("1. 找到你的网校"),
         QStringLiteral("在搜索框中输入网校的名称或网址，从搜索结果中点选你的网校即可进入。"
                        "进入过的网校会保存在历史列表中，下次点一下就能回去。")},
        {QStringLiteral("2. 扫码进入"),
         QStringLiteral("在电脑上打开网校的网页版，找到“手机扫码”的二维码，点击右上角的扫描按钮对准二维码，"
                        "即可进入网校并自动登录。")},
        {QStringLiteral("3. 登录账号"),
         QStringLiteral("在“我的”页面点击头像登录。使用你在网校注册的用户名或手机号和密码；"
                        "忘记密码时请在网校的网页版上找回。")},
        {QStringLiteral("4. 学习课程"),
         QStringLiteral("在“发现”页面浏览网校推荐的课程，加入课程后即可观看视频、阅读文档、参加考试，"
                        "学习进度会自动同步到网校。")},
        {QStringLiteral("5. 离线缓存"),
         QStringLiteral("在课程的课时列表中选择要缓存的课时，在“缓存”页面查看下载进度；"
                        "缓存完成的视频没有网络时也能观看。")},
        {QStringLiteral("6. 切换网校"),
         QStringLiteral("在“设置”页面选择“切换网校”，回到搜索页面选择其他网校。切换后需要重新登录。")},
    };
}

void TLUseGuideViewController::viewDidLoad()
{
    view()->setBackgroundColor(os::white());
    const os::Rect bounds = view()->bounds();
    m_contentView = new os::ScrollView(bounds);
    m_contentView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_contentView->setAlwaysBounceVertical(true);
    view()->addSubview(m_contentView);

    const double width = bounds.size.width - 2 * kMargin;
    double top = 20;
    const QFont titleFont = os::systemFont(16, os::FontWeight::Medium);
    const QFont textFont = os::systemFont(14);
    for (const Section& section : sections()) {
        os::Label* title = addLabel(m_contentView, top, width, section.title, titleFont, os::rgb(51, 51, 51));
        // For example, a title 20 points high at 20 ends at 40 and its text starts at 48; a text
        // 34 points high ends at 82 and the next title starts at 104.
        top = title->frame().maxY() + 8;
        os::Label* text = addLabel(m_contentView, top, width, section.text, textFont, os::rgb(102, 102, 102));
        top = text->frame().maxY() + 22;
    }
    // The position already includes the last gap of 22 points, which serves as the bottom margin.
    m_contentView->setContentSize({bounds.size.width, top});
}

void TLUseGuideViewController::viewWillAppear(bool animated)
{
    os::ViewController::viewWillAppear(animated);
    // The status bar is shared between screens, so its style is set on each appearance, not just
    // at load.
    os::StatusBar::shared().setStyle(os::StatusBarStyle::Default);
}
