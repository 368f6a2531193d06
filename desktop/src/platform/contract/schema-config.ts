import { z } from "zod";

// The page's content-security policy has no 'unsafe-eval': zod must never build its
// parsers with `new Function`. Every module that defines schemas imports this one
// first, and the entry imports it before anything else, so the setting is in place
// before the first parse anywhere on the page.
z.config({ jitless: true });
