import { baseLanguage, directionOf, LOCALES, type Locale } from "../shared/i18n";

/** The app's language for a system language: English when its base is English, else Arabic. */
export function pickLocale(systemLanguage: string): Locale {
  const base = baseLanguage(systemLanguage);
  return (LOCALES as readonly string[]).includes(base) ? (base as Locale) : "ar";
}

/** Sets the root element's `lang` and `dir`; a blank locale counts as Arabic. */
export function applyDocumentLocale(locale: string): void {
  const value = locale.trim() || "ar";
  const root = document.documentElement;
  root.lang = value;
  root.dir = directionOf(value);
}
