#pragma once
// What a window of the workstation shows once its page has died three times within a minute
// and is no longer loaded again: a plain page, without the application's scripts or styles.

#include <string_view>

namespace quellor {

inline constexpr std::string_view kCrashPageHtml = R"(<!DOCTYPE html>
<html lang="ar" dir="rtl">
<head>
<meta charset="utf-8">
<title>يجب إعادة تشغيل المحطة</title>
</head>
<body style="font-family: 'Noto Sans Arabic', sans-serif; margin: 3em; line-height: 1.8; background: #ffffff; color: #111827;">
<h1 data-crash-page>يجب إعادة تشغيل المحطة</h1>
<p>توقفت صفحة المحطة عن العمل ثلاث مرات خلال دقيقة واحدة، فلم تُحمَّل من جديد.</p>
<p>أغلق المحطة ثم شغّلها من جديد. المبيعات المحفوظة على الجهاز تُرسل تلقائياً بعد التشغيل.</p>
<p>سبب التوقف مكتوب في سجل المحطة، وهو مخرج الأخطاء القياسي للبرنامج (standard error).</p>
</body>
</html>
)";

} // namespace quellor
