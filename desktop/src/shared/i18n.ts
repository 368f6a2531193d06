export const LOCALES = ["ar", "en"] as const;
export type Locale = (typeof LOCALES)[number];
export const DEFAULT_LOCALE: Locale = "ar";

/** Base languages written right to left. */
export const RTL_LANGUAGES: readonly string[] = ["ar", "he", "fa", "ur", "ps", "ku", "sd", "yi", "dv"];

export const MESSAGES = {
  "app.name": { ar: "Quellor", en: "Quellor" },
  "common.unknown": { ar: "خطأ غير معروف", en: "Unknown error" },
  "fatal.aria": { ar: "تعذّر عرض هذا القسم", en: "This section failed to render" },
  "fatal.title": { ar: "تعذّر عرض هذا الجزء", en: "This part of the app failed" },
  "fatal.body": {
    ar: "لم يُفقد شيء من بياناتك. يمكنك إعادة المحاولة، وإن تكرّر الخطأ أرسل المعرّف أدناه إلى الدعم.",
    en: "Nothing of yours was lost. Try again, and if it repeats send the id below to support.",
  },
  "fatal.request": { ar: "معرّف الطلب", en: "Request id" },
  "fatal.retry": { ar: "إعادة المحاولة", en: "Try again" },
  "fatal.code": { ar: "رمز الخطأ", en: "Error code" },
  "boot.title": { ar: "جارٍ تجهيز Quellor", en: "Preparing Quellor" },
  "boot.checking": { ar: "جارٍ تجهيز Quellor", en: "Preparing Quellor" },
  "boot.ready": { ar: "جاهز للاتصال بالخادم", en: "Ready to reach the server" },
  "boot.address": { ar: "عنوان الخادم", en: "Server address" },
  "boot.unconfigured": {
    ar: "لم يُضبط عنوان الخادم. أضِفه في ملف الإعداد ثم أعيد التشغيل.",
    en: "No server address is configured. Add one to the settings file and relaunch.",
  },
  "boot.invalid": { ar: "عنوان الخادم المكتوب غير صالح.", en: "The configured server address is not a valid URL." },
  "boot.insecure": {
    ar: "عنوان الخادم يجب أن يكون https لتُحمى جلسة الدخول.",
    en: "The server address must use https so your session stays protected.",
  },
  "boot.nativeOnly": { ar: "هذه الواجهة تعمل داخل تطبيق سطح المكتب.", en: "This interface runs inside the desktop app." },
  "boot.configureTitle": { ar: "تهيئة الاتصال بالنظام", en: "Server Connection Setup" },
  "boot.saveAndConnect": { ar: "حفظ والاتصال", en: "Save & Connect" },
  "boot.serverUrlPlaceholder": { ar: "أدخل رابط المتجر أو الخادم", en: "Enter store or server address" },
} as const satisfies Record<string, Record<Locale, string>>;

export type MessageKey = keyof typeof MESSAGES;

/** "en-US", " EN_gb " -> "en"; a blank text gives "". Shared with the document setup. */
export function baseLanguage(locale: string): string {
  return locale.trim().toLowerCase().split(/[-_]/)[0] ?? "";
}

/** The text for a key. Callers pass no locale, so the Arabic column is what users see. */
export function message(key: MessageKey, locale: string = DEFAULT_LOCALE): string {
  const entry: Record<Locale, string> | undefined = Object.hasOwn(MESSAGES, key) ? MESSAGES[key] : undefined;
  if (!entry) return MESSAGES["common.unknown"].ar;
  const base = baseLanguage(locale);
  return base === "ar" || base === "en" ? entry[base] : entry.ar;
}

interface TextInfo {
  direction?: string;
}

// WebKit exposes the direction through getTextInfo(), V8 through the textInfo getter.
interface LocaleWithTextInfo extends Intl.Locale {
  getTextInfo?: () => TextInfo;
  textInfo?: TextInfo;
}

/** Writing direction of a language; anything we cannot classify counts as right to left. */
export function directionOf(locale: string): "rtl" | "ltr" {
  const base = baseLanguage(locale);
  if (base === "" || RTL_LANGUAGES.includes(base)) return "rtl";
  let info: TextInfo | undefined;
  try {
    const intlLocale = new Intl.Locale(base) as LocaleWithTextInfo;
    info = typeof intlLocale.getTextInfo === "function" ? intlLocale.getTextInfo() : intlLocale.textInfo;
  } catch {
    return "rtl";
  }
  if (info?.direction === "rtl" || info?.direction === "ltr") return info.direction;
  return "ltr";
}
