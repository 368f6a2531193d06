// The four ways to pay, in the order of their number keys.

export interface PaymentMethod {
  /** The key that chooses it while the payment dialog is open. */
  readonly key: "1" | "2" | "3" | "4";
  readonly buttonText: string;
  /** The text a checkout receives, prints and shows. */
  readonly label: string;
  readonly ground: string | undefined;
}

export const PAYMENT_METHODS: readonly PaymentMethod[] = [
  { key: "1", buttonText: "💵 نقدي [1]", label: "نقدي (Cash)", ground: undefined },
  { key: "2", buttonText: "💳 مدى / بطاقة [2]", label: "مدى / شبكة (Mada/Card)", ground: "#0284c7" },
  { key: "3", buttonText: "\uF8FF Apple Pay [3]", label: "Apple Pay", ground: "#000000" },
  { key: "4", buttonText: "➗ دفع مجزأ [4]", label: "تقسيم دفع (Split)", ground: "#7c3aed" },
];
