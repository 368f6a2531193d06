import { z } from "zod/mini";

// The page's content-security policy has no 'unsafe-eval': zod must never build its
// parsers with `new Function`. Every module that defines schemas imports this one
// first, and the entry imports it before anything else, so the setting is in place
// before the first parse anywhere on the page.
// zod's tree-shakable API sets no locale of its own: without English, every failed check
// would read "Invalid input" instead of saying what was expected.
z.config({ jitless: true, ...z.locales.en() });
