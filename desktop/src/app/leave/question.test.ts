import { describe, expect, it } from "vitest";
import { leaveQuestion, type AtRisk, type LeaveKind } from "./question";

const LOST_CLOSING = "تحذير: 2 من المبيعات غير محفوظة على الجهاز — تُفقد إذا أُغلقت المحطة الآن";
const LOST_SIGNING_OUT =
  "تحذير: 2 من المبيعات غير محفوظة على الجهاز — لا تُرسل قبل تسجيل الدخول من جديد، وتُفقد إذا أُغلقت المحطة قبل ذلك";
const KEPT_CLOSING = "3 من المبيعات لم يؤكدها السيرفر بعد؛ محفوظة على الجهاز وتُرسل تلقائياً عند تشغيل المحطة من جديد";
const PARTLY_KEPT_CLOSING = "3 من المبيعات لم يؤكدها السيرفر بعد؛ المحفوظ منها على الجهاز يُرسل تلقائياً عند تشغيل المحطة من جديد";
const KEPT_SIGNING_OUT = "3 من المبيعات لم يؤكدها السيرفر بعد؛ تُرسل تلقائياً بعد تسجيل الدخول من جديد إلى المتجر نفسه";
const ELSEWHERE = (saved: string) => `1 من المبيعات لم يؤكدها السيرفر بعد؛ ${saved} بعد تسجيل الدخول إلى المتجر متجر الشمال على الخادم https://a.example.com`;
const HELD = "تحذير: 4 من الفواتير المعلقة في الانتظار — تُحذف عند تسجيل الخروج";
const OPEN_CART = "تحذير: السلة المفتوحة فيها 3 من الأصناف لم تُدفع — تُحذف عند تسجيل الخروج";

describe("the question before leaving", () => {
  const cases: [string, LeaveKind, AtRisk, [string, boolean][] | null][] = [
    ["closing with nothing at risk", "close", { waiting: 0, notOnDisk: 0 }, null],
    ["closing with held carts only", "close", { waiting: 0, notOnDisk: 0, heldCarts: 4 }, null],
    ["closing with waiting sales on disk", "close", { waiting: 3, notOnDisk: 0 }, [[KEPT_CLOSING, false]]],
    ["closing with refused sales kept in memory only", "close", { waiting: 0, notOnDisk: 2 }, [[LOST_CLOSING, true]]],
    ["closing with both", "close", { waiting: 3, notOnDisk: 2, heldCarts: 4 }, [[LOST_CLOSING, true], [PARTLY_KEPT_CLOSING, false]]],
    ["signing out with nothing at risk", "signOut", { waiting: 0, notOnDisk: 0, heldCarts: 0 }, null],
    ["signing out with held carts only", "signOut", { waiting: 0, notOnDisk: 0, heldCarts: 4 }, [[HELD, true]]],
    ["signing out with waiting sales", "signOut", { waiting: 3, notOnDisk: 0 }, [[KEPT_SIGNING_OUT, false]]],
    ["signing out with an open cart of three lines only", "signOut", { waiting: 0, notOnDisk: 0, openCart: 3 }, [[OPEN_CART, true]]],
    [
      "closing with sales of the signed-in store and of a store on another server",
      "close",
      { waiting: 4, notOnDisk: 0, elsewhere: [{ storeName: "متجر الشمال", server: "https://a.example.com", count: 1 }] },
      [[KEPT_CLOSING, false], [ELSEWHERE("محفوظة على الجهاز وتُرسل"), false]],
    ],
    [
      "closing after the session ended (a 401): the store's sales go after signing in to it, not at the next start",
      "close",
      { waiting: 3, notOnDisk: 0, signInNeeded: true, storeName: "متجر الجنوب" },
      [["3 من المبيعات لم يؤكدها السيرفر بعد؛ محفوظة على الجهاز وتُرسل بعد تسجيل الدخول إلى المتجر متجر الجنوب", false]],
    ],
    [
      "closing with sales that wait for a register: said so, not that they go at the next start",
      "close",
      { waiting: 4, notOnDisk: 0, noRegister: 1 },
      [
        ["1 من المبيعات لم يؤكدها السيرفر بعد؛ لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة، ومحفوظة على الجهاز وتُرسل عند إضافة صندوق", false],
        [KEPT_CLOSING, false],
      ],
    ],
    [
      "signing out with only another store's sales",
      "signOut",
      { waiting: 1, notOnDisk: 0, elsewhere: [{ storeName: "متجر الشمال", server: "https://a.example.com", count: 1 }] },
      [[ELSEWHERE("محفوظة على الجهاز وتُرسل"), false]],
    ],
    [
      "signing out with everything at risk",
      "signOut",
      { waiting: 3, notOnDisk: 2, heldCarts: 4, openCart: 3 },
      [[LOST_SIGNING_OUT, true], [KEPT_SIGNING_OUT, false], [HELD, true], [OPEN_CART, true]],
    ],
  ];

  it.each(cases)("%s", (_name, kind, atRisk, lines) => {
    const question = leaveQuestion(kind, atRisk);
    if (lines === null) {
      expect(question).toBeNull();
      return;
    }
    expect(question?.lines.map((line) => [line.text, line.warning])).toStrictEqual(lines);
  });

  it("names what leaving does on its buttons", () => {
    expect(leaveQuestion("close", { waiting: 1, notOnDisk: 0 })).toMatchObject({ title: "إغلاق المحطة؟", leaveLabel: "إغلاق المحطة", stayLabel: "إلغاء" });
    expect(leaveQuestion("signOut", { waiting: 1, notOnDisk: 0 })).toMatchObject({ title: "تسجيل الخروج؟", leaveLabel: "تسجيل الخروج", stayLabel: "إلغاء" });
  });
});
